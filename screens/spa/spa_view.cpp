#include "screens/spa/spa_view.h"

#include "engine/action.h"
#include "engine/audio.h"
#include "engine/log.h"

namespace {

// Where the families stand on the canvas, number k at index k - 1.
constexpr stage::Vec2 kPimples[7] = {{286, 571}, {415, 598}, {488, 431}, {304, 401},
                                     {311, 300}, {417, 404}, {467, 339}};
// Canvas points, not screen ones: addFamily() converts them. Water_Drop[3] stands at {462, 406},
// the entry at index 2.
constexpr stage::Vec2 kDrops[7] = {{335, 557}, {261, 414}, {462, 406}, {379, 428},
                                   {315, 314}, {435, 342}, {393, 557}};
// The array length sets the family size, because addFamily() deduces N from it. A sixth hair would
// need Eyebro_Left to grow from 6 to at least 7 entries, or the static_assert stops the build.
constexpr stage::Vec2 kLeftHairs[5] = {{235, 543}, {265, 549}, {300, 539}, {246, 532}, {283, 525}};
constexpr stage::Vec2 kRightHairs[5] = {{419, 534}, {455, 551}, {484, 550}, {441, 527}, {474, 533}};

// Picture of every probe and target.
constexpr const char* kProbePicture = "CloseNormal.png";
// Used by makeProbe() only; the two slice targets, which share the picture, are given their z
// directly in buildLayout().
constexpr int kProbeZ = 10;

// Builds the node name of one family member: "Water_Drop" and 3 give "Water_Drop[3]".
std::string member(const char* name, int k) { return stage::format("%s[%d]", name, k); }

}  // namespace

stage::Ref<stage::Scene> SPA_View::createScene() { return salon::createSceneFor<SPA_View>("SPA_View"); }

stage::Ref<SPA_View> SPA_View::create() { return salon::createScreen<SPA_View>(); }

SPA_View::~SPA_View() {
  // A loop started after the screen left (a move of a touch it still holds) stops too.
  if (Loop_Playing) stage::audio().stopAllEffects();
}

void SPA_View::onExit() {
  Layer::onExit();
  if (Loop_Playing) Stop_Effects();
}

bool SPA_View::init() {
  // On failure no touch handler is registered and the sprite pointers stay null.
  if (!Layer::init()) return false;

  Soap_In_Hand = Green_In_Hand = Yellow_In_Hand = Towel_In_Hand = 0;
  Remover_In_Hand = Cutter_In_Hand = Shower_In_Hand = Slice1_In_Hand = Slice2_In_Hand = 0;
  Soap_Applied = Green_Ready = Green_Applied = Yellow_Ready = Yellow_Applied = false;
  Left_Slice_Placed = Right_Slice_Placed = Cucumbers_Placed = false;
  Towel_Ready = Remover_Ready = Cutter_Ready = false;
  // Starts at 1 like the families, so entry 0 keeps the zero from its declaration and stands for
  // no drop or pimple.
  for (int k = 1; k <= 7; ++k) Drop_Present[k] = Pimple_Present[k] = 1;
  Soap_Loop_Started = Soap2_Played = Shower_Loop_Started = Chime_Played = 0;
  // Starts at 1 where the sound values above start at 0, since this one marks a sound still to
  // come rather than one already played.
  Towel_Rub_Pending = 1;

  readVisibleSize();
  registerTouchHandlers();
  // The touch handlers use the sprite pointers without a null check, so the whole layout has to
  // exist before the first touch arrives.
  buildLayout();
  return true;
}

// All three sizes are deduced from the arguments: for the pimples N is 7, P is 50 and S is 8. Only
// entries 1 to N of the two destination arrays are written.
template <size_t N, size_t P, size_t S>
void SPA_View::addFamily(const char* name, const char* pictures, const Point (&canvas)[N],
                         Point (&places)[P], stage::Sprite* (&sprites)[S]) {
  // The comparison is strict because the highest index written is N itself: with 7 canvas points,
  // sprites[7] is the last write and needs an array of 8.
  static_assert(N < P && N < S, "numbers 1..N, index 0 unused");
  for (int k = 1; k <= static_cast<int>(N); ++k) {
    places[k] = at(canvas[k - 1].x, canvas[k - 1].y);
    // Created at (0, 0) and then moved to the stored place, so that the sprite and places[k] hold
    // the very same converted point.
    sprites[k] = addSprite(member(name, k), stage::numbered(pictures, k), 0, 0, 10);
    sprites[k]->setPosition(places[k]);
  }
}

// Creates the lasting sprites in their starting state; later steps show, hide, fade or move them
// instead of making new ones. The tool probes are the exception, made by makeProbe() at pick-up.
void SPA_View::buildLayout() {
  Spa_Background = addCentredSprite("Spa_Background", "SPA_BG.png");
  Menu_Button = addSprite("Menu_Button", "Menu.png", 76, 871, 200);
  Next_Button = addSprite("Next_Button", "Next.png", 682, 871, 200);
  Character_Sprite = addSprite("Character_Sprite", "SPA_Character.png", 378, 512);
  White_Eye = addSprite("White_Eye", "SPA_White_Eye.png", 378, 512, 10);
  Eye_Ball = addSprite("Eye_Ball", "SPA_Eye_Ball.png", 378, 512, 10);
  Close_Eye = addSprite("Close_Eye", "SPA_Close_Eye.png", 378, 512, 10);
  // The eyes start open. Picking up any tool except the pimple remover and the cutter shows this
  // picture.
  hide(Close_Eye);
  Eye_Brow = addSprite("Eye_Brow", "SPA_Eye_Brow.png", 378, 512, 10);
  Lips_Sprite = addSprite("Lips_Sprite", "SPA_Lips.png", 378, 512);
  Face_Dirt = addSprite("Face_Dirt", "SPA_Face_Dirt.png", 374, 453, 10);

  addFamily("Pimple_Sprite", "SPA_Use_Pimple.png", kPimples, Pimple_Pos, Pimple_Sprite);
  addFamily("Water_Drop", "SPA_Water_Drops.png", kDrops, Drop_Pos, Water_Drop);
  for (int k = 1; k <= 7; ++k) Water_Drop[k]->setVisible(false);  // the shower brings them
  addFamily("Eyebro_Left", "SPA_eyebro_%d L.png", kLeftHairs, Eyebro_Left_Pos, Eyebro_Left);
  addFamily("Eyebro_Right", "SPA_eyebro_%d R.png", kRightHairs, Eyebro_Right_Pos, Eyebro_Right);

  // The masks are rubbed in from nothing; their boxes are the rub regions from the start.
  Soap_Mask = addSprite("Soap_Mask", "SPA_Soap_Mask.png", 366, 457, 10);
  Soap_Mask->setOpacity(0);
  Green_Mask = addSprite("Green_Mask", "SPA_Green_Mask.png", 366, 457, 10);
  Green_Mask->setOpacity(0);
  Yellow_Mask = addSprite("Yellow_Mask", "SPA_Yellow_Mask.png", 366, 457, 10);
  Yellow_Mask->setOpacity(0);
  Towel_Layer = addSprite("Towel_Layer", "SPA_Towel.png", 378, 512, 10);

  // Each tool: its panel icon, and the in-use picture that is collapsed until pick-up.
  Left_Panel = addSprite("Left_Panel", "SPA_Panal_Left.png", 80, 349, 10);
  Soap_Icon = addSprite("Soap_Icon", "SPA_Panal_Soap.png", 62, 712, 10);
  Soap_Use = addSprite("Soap_Use", "SPA_Use_Soap.png", kSoapRest.x, kSoapRest.y, 10);
  hide(Soap_Use);
  Green_Icon = addSprite("Green_Icon", "SPA_Panal_Green_Mask.png", 73, 532, 10);
  // The in-use picture has its own rest point, here (69, 547) against (73, 532) for the icon, so
  // the two must be adjusted separately.
  Green_Use = addSprite("Green_Use", "SPA_Use_Green_Brush.png", kGreenRest.x, kGreenRest.y, 10);
  hide(Green_Use);
  Yellow_Icon = addSprite("Yellow_Icon", "SPA_Panal_Yellow_Maskl.png", 66, 335, 10);
  Yellow_Use = addSprite("Yellow_Use", "SPA_Use_Yellow_Brush.png", kYellowRest.x, kYellowRest.y, 10);
  hide(Yellow_Use);
  Towel_Icon = addSprite("Towel_Icon", "SPA_Panal_Towel.png", 75, 122, 10);
  Towel_Use = addSprite("Towel_Use", "SPA_Use_Towel.png", kTowelRest.x, kTowelRest.y, 10);
  hide(Towel_Use);
  Right_Panel = addSprite("Right_Panel", "SPA_Panal_Right.png", 679, 349, 10);
  Remover_Icon = addSprite("Remover_Icon", "SPA_Panal_Pimple_Remover.png", 681, 696, 10);
  Remover_Use = addSprite("Remover_Use", "SPA_Use_Pimple_Remover.png", kRemoverRest.x,
                          kRemoverRest.y, 10);
  hide(Remover_Use);
  Cutter_Icon = addSprite("Cutter_Icon", "SPA_Panal_Eyebrow_Cutter.png", 679, 521, 10);
  Cutter_Use = addSprite("Cutter_Use", "SPA_Use_Cutter_1.png", kCutterRest.x, kCutterRest.y, 10);
  hide(Cutter_Use);
  Plate_Icon = addSprite("Plate_Icon", "SPA_Panal_Plate.png", 689, 315, 10);
  // The slices have no separate icon and in-use picture: the sprite lying on the plate is the one
  // that is picked up.
  Slice_1 = addSprite("Slice_1", "SPA_Panal_Kukumber.png", kSlice1Rest.x, kSlice1Rest.y, 10);
  Slice_2 = addSprite("Slice_2", "SPA_Panal_Kukumber.png", kSlice2Rest.x, kSlice2Rest.y, 10);
  Eye_Slice_1 = addSprite("Eye_Slice_1", "SPA_Use_Kukumber.png", 278, 470, 10);
  Eye_Slice_1->setOpacity(0);
  Eye_Slice_2 = addSprite("Eye_Slice_2", "SPA_Use_Kukumber.png", 458, 469, 10);
  Eye_Slice_2->setOpacity(0);
  // Marks the eye, at the same point as Eye_Slice_1. It is made transparent through its opacity,
  // while makeProbe() switches visibility off.
  Slice_Target_1 = addSprite("Slice_Target_1", kProbePicture, 278, 470, 10);
  Slice_Target_1->setOpacity(0);
  Slice_Target_2 = addSprite("Slice_Target_2", kProbePicture, 458, 467, 10);
  Slice_Target_2->setOpacity(0);
  Shower_Icon = addSprite("Shower_Icon", "SPA_Panal_Shower.png", 698, 176, 10);

  // The local Ref keeps the emitter alive until it is added as a child; Shower_Spray is a raw
  // pointer and does not own it.
  stage::Ref<stage::ParticleEmitter> spray = stage::ParticleEmitter::create("waterShowerHead_SD.plist");
  spray->setName("Shower_Spray");
  spray->setPosition(20000, 20000);
  // One factor for both axes, so the spray keeps its proportions even where sx and sy differ.
  spray->setScale(sx);
  Shower_Spray = spray.get();
  addChild(spray, 10);

  Shower_Use = addSprite("Shower_Use", "SPA_Use_Shower.png", kShowerRest.x, kShowerRest.y, 10);
  hide(Shower_Use);

  // Starts at the soap, the one tool of the course that needs no earlier step.
  Hand_Indicator = addSprite("Hand_Indicator", "hend_indic.png", kHandAtSoap.x, kHandAtSoap.y, 200);
  Hand_Indicator->setRotation(kHandAtSoap.rotation);
  Hand_Pulse();

  Back_Sprite = addSprite("Back_Sprite", "backsprt.png", 0, 0, 10);
  Back_Sprite->setPosition(100000, 100000);
  Back_Sprite->setOpacity(0);
}

// --- The hand -------------------------------------------------------------------------------

void SPA_View::Hand_Pulse() { Hand_Indicator->runAction(stage::repeatForever(pulse(0.1f, 0.2f))); }

// Adds a pulse without stopping a running one; Park_Hand() is the call that ends the pulses.
void SPA_View::Point_Hand(float X, float Y, float rotation) {
  Hand_Indicator->setPosition(at(X, Y));
  Hand_Indicator->setRotation(rotation);
  Hand_Pulse();
}

// Called on every pick-up. The hand is moved away rather than hidden, so Point_Hand() can bring it
// back by setting a position alone.
void SPA_View::Park_Hand() {
  Hand_Indicator->stopAllActions();
  Hand_Indicator->setPosition(at(2000, 2000));
}

// A visible area of 768 by 1024 gives (2768, 3024), so the margin of 2000 holds at any size.
SPA_View::Point SPA_View::Park_Point() const {
  // A fixed far point would be on screen on a large enough display; this one never is.
  return {visibleSize.width + 2000, visibleSize.height + 2000};
}

// Every call adds a new sprite, and the caller stores the pointer over the previous one. The scale
// follows both axes: f = 0.2 gives a fifth of full size, stretched by sx and sy.
stage::Sprite* SPA_View::makeProbe(const char* name, float X, float Y, float f) {
  stage::Sprite* probe = addSprite(name, kProbePicture, X, Y, kProbeZ);
  probe->setScale(f * sx, f * sy);
  probe->setVisible(false);
  return probe;
}

// --- Touches --------------------------------------------------------------------------------

bool SPA_View::onTouchBegan(stage::Touch* touch) {
  Point p = touchPoint(touch);

  // The buttons work at every stage; the tool tests below still run.
  if (hit(Menu_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Menu);
  }
  if (hit(Next_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Studio);
  }

  // At most one tool of the chain is picked up, the first whose stage allows it.
  if (hit(Soap_Icon, p) && !Soap_Applied) {
    playEffect("Bottoms.mp3");
    // From here until the value changes, moves and the release go to the soap handlers.
    Soap_In_Hand = 1;
    Park_Hand();
    hide(Soap_Icon);
    show(Close_Eye);
    show(Soap_Use);
    // At 500 the soap is above the buttons and the hand, which are at 200; the brushes are raised
    // only to 20.
    reorderChild(Soap_Use, 500);
    Soap_Use->setAnchorPoint({0.5f, 0.5f});
  } else if (hit(Green_Icon, p) && Green_Ready) {
    playEffect("Bottoms.mp3");
    Park_Hand();
    // Cleared at pick-up, so the green brush cannot be taken again until the flag is set anew.
    Green_Ready = false;
    hide(Green_Icon);
    show(Close_Eye);
    show(Green_Use);
    reorderChild(Green_Use, 20);
    Green_In_Hand = 1;
  } else if (hit(Yellow_Icon, p) && Yellow_Ready) {
    playEffect("Bottoms.mp3");
    Park_Hand();
    hide(Yellow_Icon);
    show(Close_Eye);
    show(Yellow_Use);
    reorderChild(Yellow_Use, 20);
    Yellow_In_Hand = 1;
  } else if (hit(Shower_Icon, p) && (Soap_Applied || Green_Applied || Cucumbers_Placed)) {
    // Any one of three flags admits the shower, one for each rinse of the course: after the soap,
    // the green mask and the cucumber slices.
    Park_Hand();
    show(Close_Eye);
    hide(Shower_Icon);
    show(Shower_Use);
    reorderChild(Shower_Use, 50);
    Shower_Tip = makeProbe("Shower_Tip", 400, 150, 1.0f);
    Shower_Target = makeProbe("Shower_Target", 400, 450, 0.2f);
    Shower_In_Hand = 1;
  } else if (hit(Towel_Icon, p) && Towel_Ready) {
    Park_Hand();
    playEffect("towel touch.mp3");
    show(Close_Eye);
    hide(Towel_Icon);
    show(Towel_Use);
    reorderChild(Towel_Use, 50);
    Towel_Tip = makeProbe("Towel_Tip", 468, 86, 1.0f);
    Towel_In_Hand = 1;
  } else if (hit(Slice_1, p) && Yellow_Applied) {
    playEffect("Bottoms.mp3");
    Park_Hand();
    show(Close_Eye);
    // Only the value 1 makes a slice follow the finger; 2 means it lies on an eye.
    Slice1_In_Hand = 1;
    reorderChild(Slice_1, 500);
  } else if (hit(Slice_2, p) && Yellow_Applied) {
    Park_Hand();
    playEffect("Bottoms.mp3");
    Slice2_In_Hand = 1;
    show(Close_Eye);
    reorderChild(Slice_2, 500);
  } else if (hit(Remover_Icon, p) && Remover_Ready) {
    playEffect("pimple remover (1).mp3");
    Park_Hand();
    hide(Remover_Icon);
    show(Remover_Use);
    reorderChild(Remover_Use, 20);
    // Starts far off the canvas and so away from the pimples. Close_Eye is not shown for this
    // tool.
    Remover_Tip = makeProbe("Remover_Tip", 2000, 2000, 0.2f);
    Remover_In_Hand = 1;
  }

  // The cutter is outside the chain.
  if (hit(Cutter_Icon, p) && Cutter_Ready) {
    Park_Hand();
    playEffect("Bottoms.mp3");
    playEffect("Twizzer (3).mp3");
    hide(Cutter_Icon);
    show(Cutter_Use);
    reorderChild(Cutter_Use, 20);
    Cutter_Tip = makeProbe("Cutter_Tip", 2000, 2000, 0.2f);
    Cutter_In_Hand = 1;
  }
  // The result is the same whether or not anything was hit.
  return true;
}

// At most one handler runs per move, the first whose value is 1. Only the soap and mask handlers
// can suppress the log line; with another tool, or none, the move is logged.
void SPA_View::onTouchMoved(stage::Touch* touch) {
  Point p = touchPoint(touch);
  bool log = true;
  if (Soap_In_Hand == 1) log = Soap_Move(p);
  else if (Green_In_Hand == 1) log = Mask_Move(Green_Mask, Green_Use, Green_Applied, p);
  else if (Yellow_In_Hand == 1) log = Mask_Move(Yellow_Mask, Yellow_Use, Yellow_Applied, p);
  else if (Shower_In_Hand == 1) Shower_Move(p);
  else if (Towel_In_Hand == 1) Towel_Move(p);
  else if (Slice1_In_Hand == 1) Slice_Move(Slice_1, Slice1_In_Hand, p);
  else if (Slice2_In_Hand == 1) Slice_Move(Slice_2, Slice2_In_Hand, p);
  else if (Cutter_In_Hand == 1) Cutter_Move(p);
  else if (Remover_In_Hand == 1) Remover_Move(p);
  if (log) logTouchPosition(touch);
}

// Slices are considered only when no other tool is in hand. A slice whose value is 2 matches no
// test, so it stays on its eye.
void SPA_View::onTouchEnded(stage::Touch*) {
  if (Soap_In_Hand == 1) Soap_Release();
  else if (Green_In_Hand == 1) Green_Release();
  else if (Yellow_In_Hand == 1) Yellow_Release();
  else if (Towel_In_Hand == 1) Towel_Release();
  else if (Remover_In_Hand == 1) Remover_Release();
  else if (Cutter_In_Hand == 1) Cutter_Release();
  else if (Shower_In_Hand == 1) Shower_Release();
  else {
    // A slice let go anywhere but on a free eye goes back to the plate.
    if (Slice1_In_Hand == 1) Slice_Release(Slice_1, Slice1_In_Hand, kSlice1Rest);
    // A separate test, not an else, so each slice is checked whatever the state of the other.
    if (Slice2_In_Hand == 1) Slice_Release(Slice_2, Slice2_In_Hand, kSlice2Rest);
  }
}

void SPA_View::onTouchCancelled(stage::Touch*) {}
