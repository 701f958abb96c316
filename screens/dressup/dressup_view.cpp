#include "screens/dressup/dressup_view.h"

namespace {

// Where options 1-10 sit on the design canvas; 1-5 and 6-10 share the column of the panel.
constexpr stage::Vec2 kHairOptionPoints[10] = {{687, 632}, {687, 517}, {687, 412}, {687, 289},
                                               {687, 136}, {687, 632}, {687, 517}, {687, 412},
                                               {687, 289}, {687, 136}};
constexpr stage::Vec2 kItemOptionPoints[10] = {{697, 652}, {697, 496}, {687, 365}, {697, 248},
                                               {697, 126}, {697, 659}, {697, 534}, {697, 396},
                                               {697, 248}, {697, 126}};
constexpr stage::Vec2 kShoesOptionPoints[10] = {{701, 677}, {701, 580}, {701, 437}, {687, 289},
                                                {687, 136}, {687, 632}, {687, 517}, {687, 412},
                                                {687, 289}, {687, 136}};

constexpr int kPageSize = 5;
constexpr int kOptionCount = 10;

}  // namespace

stage::Ref<stage::Scene> DressUp_View::createScene() {
  return salon::createSceneFor<DressUp_View>("DressUp_View");
}

stage::Ref<DressUp_View> DressUp_View::create() { return salon::createScreen<DressUp_View>(); }

DressUp_View::~DressUp_View() = default;

bool DressUp_View::init() {
  if (!Layer::init()) return false;
  Selected_Tool = 0;
  readVisibleSize();
  registerTouchHandlers();

  // The layout, bottom to top: everything sits at z 0, so the order of adding is the layering.
  Dressup_Background = addCentredSprite("Dressup_Background", "Dressup_BG.png");
  Menu_Button = addSprite("Menu_Button", "Menu.png", 79, 880);
  Previous_Button = addSprite("Previous_Button", "Previous.png", 694, 881);
  Tool_Panel = addSprite("Tool_Panel", "Dressup_Panal.png", 150, 344);
  for (const Tool& tool : kTools)
    tool.icon.of(*this) = addSprite(tool.icon.name, tool.iconPicture, tool.iconAt.x, tool.iconAt.y);

  // The girl and what she wears: full-canvas layers that line up on the centre.
  Girl = addCentredSprite("Girl", "Dressup_Character.png");
  for (int n : kWornOrder) {
    const Tool& tool = *toolFor(n);
    stage::Sprite* worn = addCentredSprite(tool.worn.name, tool.wornAtStart);
    if (!tool.wornShownAtStart) hide(worn);
    tool.worn.of(*this) = worn;
  }
  Eyeball_Overlay = addCentredSprite("Eyeball_Overlay", "Dress_Eyeball_1.png");
  Eyebrow_Overlay = addCentredSprite("Eyebrow_Overlay", "Dress_Eyebro_1.png");
  Lips_Overlay = addCentredSprite("Lips_Overlay", "Dress_Lips_1.png");
  Blush_Overlay = addCentredSprite("Blush_Overlay", "Dress_Blush_1.png");
  Eyeliner_Overlay = addCentredSprite("Eyeliner_Overlay", "Dress_Eyeliner_1.png");
  Eyeshadow_Overlay = addCentredSprite("Eyeshadow_Overlay", "Dress_Eyeshadow_1.png");

  // The option panel and its page buttons wait hidden until an icon is tapped.
  Option_Panel = addSprite("Option_Panel", "Dressup_Option_Panel.png", 683, 377);
  hide(Option_Panel);
  Up_Button = addSprite("Up_Button", "up_button.png", 695, 765);
  hide(Up_Button);
  Down_Button = addSprite("Down_Button", "down_button.png", 695, 42);
  hide(Down_Button);

  for (int k = 1; k <= kOptionCount; ++k) {
    Hair_Option_Pos[k] = at(kHairOptionPoints[k - 1].x, kHairOptionPoints[k - 1].y);
    Item_Option_Pos[k] = at(kItemOptionPoints[k - 1].x, kItemOptionPoints[k - 1].y);
    Shoes_Option_Pos[k] = at(kShoesOptionPoints[k - 1].x, kShoesOptionPoints[k - 1].y);
  }

  // Interleaved: hair 1, dress 1, … shoes 1, hair 2, … so that the drawing order is fixed.
  for (int k = 1; k <= kOptionCount; ++k) {
    for (int n : kPanelOrder) {
      const Tool& tool = *toolFor(n);
      stage::Ref<stage::Sprite> option =
          stage::Sprite::create(stage::numbered(tool.optionFamily, k));
      option->setName(stage::format("%s[%d]", tool.options.name, k));
      option->setPosition((this->*tool.positions)[k]);
      hide(option.get());
      tool.options.of(*this)[k] = option.get();
      addChild(option, 0);
    }
  }

  // The makeup chosen in the studio; 0 (nothing chosen yet) names a fully transparent picture.
  Eyeball_Overlay->setTexture(stage::numbered("Dress_Eyeball_%d.png", Next_eyecolor));
  Eyebrow_Overlay->setTexture(stage::numbered("Dress_Eyebro_%d.png", Next_eyebrow));
  Lips_Overlay->setTexture(stage::numbered("Dress_Lips_%d.png", Next_lips));
  Eyeshadow_Overlay->setTexture(stage::numbered("Dress_Eyeshadow_%d.png", Next_eyeshadow));
  Eyeliner_Overlay->setTexture(stage::numbered("Dress_Eyeliner_%d.png", Next_eyelinear));
  Blush_Overlay->setTexture(stage::numbered("Dress_Blush_%d.png", Next_blusher));
  return true;
}

void DressUp_View::Dressup_Buttons_Sound() { playEffect("Bottoms.mp3"); }

void DressUp_View::showOptions(const Tool& tool, int first, int last) {
  for (int k = first; k <= last; ++k) show(tool.options.of(*this)[k]);
}

void DressUp_View::hideOptions(const Tool& tool, int first, int last) {
  for (int k = first; k <= last; ++k) hide(tool.options.of(*this)[k]);
}

void DressUp_View::hideAll(int toolNumber) { hideOptions(*toolFor(toolNumber), 1, kOptionCount); }

void DressUp_View::Dressup_Tools1_Hide() { hideAll(1); }
void DressUp_View::Dressup_Tools2_Hide() { hideAll(2); }
void DressUp_View::Dressup_Tools3_Hide() { hideAll(3); }
void DressUp_View::Dressup_Tools4_Hide() { hideAll(4); }
void DressUp_View::Dressup_Tools5_Hide() { hideAll(5); }
void DressUp_View::Dressup_Tools6_Hide() { hideAll(6); }
void DressUp_View::Dressup_Tools7_Hide() { hideAll(7); }

void DressUp_View::Dressup_Up_Method() {
  const Tool* tool = toolFor(Selected_Tool);
  if (!tool) return;
  showOptions(*tool, 1, kPageSize);
  hideOptions(*tool, kPageSize + 1, kOptionCount);
}

void DressUp_View::Dressup_Down_Method() {
  const Tool* tool = toolFor(Selected_Tool);
  if (!tool) return;
  hideOptions(*tool, 1, kPageSize);
  showOptions(*tool, kPageSize + 1, kOptionCount);
}

void DressUp_View::openTool(const Tool& tool) {
  Dressup_Buttons_Sound();
  if (tool.openSound) playEffect(tool.openSound);
  for (const Tool& other : kTools)
    if (other.number != tool.number) (this->*other.hide)();
  Selected_Tool = tool.number;
  Up_Button->setOpacity(salon::kButtonDimmed);
  Down_Button->setOpacity(salon::kButtonActive);
  show(Option_Panel);
  show(Up_Button);
  show(Down_Button);
  // Always the first page alone, also when this tool was open on its second page: the page
  // buttons say "first page", so the options must too.
  Dressup_Up_Method();
}

void DressUp_View::chooseItem(const Tool& tool, int k) {
  stage::Sprite* worn = tool.worn.of(*this);
  for (Step step : tool.steps) {
    switch (step) {
      case Step::Sparkle: {
        stage::Ref<stage::ParticleEmitter> sparkle =
            stage::ParticleEmitter::create("star_1.plist");
        sparkle->setName("Star_Particle");
        Star_Particle = sparkle.get();
        Star_Particle->setScale(sx, sy);
        Star_Particle->setPosition(at(tool.sparkleAt.x, tool.sparkleAt.y));
        // A few white glints over the coloured stars, part of the same sparkle.
        Star_Particle->addChild(stage::ParticleEmitter::create("star_glints.plist"));
        addChild(sparkle, 0);  // above everything added before it
        break;
      }
      case Step::Sounds:
        for (const char* sound : tool.sounds)
          if (sound) playEffect(sound);
        break;
      case Step::Show:
        show(worn);
        break;
      case Step::Picture:
        worn->setTexture(stage::numbered(tool.wornFamily, k));
        break;
      case Step::None:
        break;
    }
  }
}

bool DressUp_View::onTouchBegan(stage::Touch* touch) {
  stage::Vec2 p = touchPoint(touch);
  // Each rule is tested in turn; a scene change asked for by the first two does not end the
  // handler.
  if (hit(Menu_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Menu);
  }
  if (hit(Previous_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Studio);
  }

  if (hit(Up_Button, p) && Up_Button->opacity() == salon::kButtonActive) {
    Up_Button->setOpacity(salon::kButtonDimmed);
    Down_Button->setOpacity(salon::kButtonActive);
    Dressup_Up_Method();
  } else if (hit(Down_Button, p) && Down_Button->opacity() == salon::kButtonActive) {
    Up_Button->setOpacity(salon::kButtonActive);
    Down_Button->setOpacity(salon::kButtonDimmed);
    Dressup_Down_Method();
  }

  for (int n : kPanelOrder) {
    const Tool& tool = *toolFor(n);
    if (hit(tool.icon.of(*this), p)) {
      openTool(tool);
      break;
    }
  }

  // Every shown option under the finger is chosen, lowest number first; the last one stays on.
  if (const Tool* tool = toolFor(Selected_Tool)) {
    for (int k = 1; k <= kOptionCount; ++k)
      if (hit(tool->options.of(*this)[k], p)) chooseItem(*tool, k);
  }
  return true;
}

void DressUp_View::onTouchMoved(stage::Touch* touch) { logTouchPosition(touch); }
void DressUp_View::onTouchEnded(stage::Touch*) {}
void DressUp_View::onTouchCancelled(stage::Touch*) {}
