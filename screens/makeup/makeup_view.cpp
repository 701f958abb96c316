#include "screens/makeup/makeup_view.h"

namespace {

// The five option slots of the panel, design canvas; slot n + 5 lies on slot n.
constexpr float kSlotX[5] = {154, 268, 386, 499, 611};
constexpr float kSlotY = 202;

constexpr int kOptionCount = 10;
constexpr int kPageSize = 5;
// Every tool rests beside the face and goes back there when let go.
constexpr stage::Vec2 kToolRest = {694, 379};
// A rub step: overlays climb by 5 to 200, then jump to fully opaque.
constexpr int kFadeStep = 5;
constexpr int kFadeJumpFrom = 200;
// The probe is a fifth of its picture, parked far off screen until a tool moves.
constexpr float kProbeScale = 0.2f;
constexpr float kProbeParked = 100000;

}  // namespace

stage::Ref<stage::Scene> MakeUp_View::createScene() {
  return salon::createSceneFor<MakeUp_View>("MakeUp_View");
}

stage::Ref<MakeUp_View> MakeUp_View::create() { return salon::createScreen<MakeUp_View>(); }

MakeUp_View::~MakeUp_View() = default;

bool MakeUp_View::init() {
  if (!Layer::init()) return false;
  Selected_Tool = 0;
  for (const Category& c : kCategories) {
    if (c.chosen) this->*c.chosen = false;
    if (c.inHand) this->*c.inHand = false;
  }
  readVisibleSize();
  registerTouchHandlers();

  MakeUp_BG = addCentredSprite("MakeUp_BG", "MakeUp_BG.png");
  Menu_Button = addSprite("Menu_Button", "Menu.png", 70, 883, 20);
  Next_Button = addSprite("Next_Button", "Next.png", 686, 883, 20);
  Previous_Button = addSprite("Previous_Button", "Previous.png", 686, 749, 20);

  // The girl: full-canvas layers on one point; z and the order of adding make the layering.
  MakeUp_Character = addSprite("MakeUp_Character", "MakeUp_Character.png", 383, 497, 0);
  MakeUp_White_Eye = addSprite("MakeUp_White_Eye", "MakeUp_White_Eye.png", 383, 497, 5);
  MakeUp_EyeBall = addSprite("MakeUp_EyeBall", "MakeUp_DefultEyeBall.png", 383, 497, 10);
  MakeUp_EyeBrow = addSprite("MakeUp_EyeBrow", "MakeUp_DefultEyeBrow.png", 383, 497, 5);
  MakeUp_CloseEye = addSprite("MakeUp_CloseEye", "MakeUp_CloseEye.png", 383, 497, 10);
  hide(MakeUp_CloseEye);
  MakeUp_Lips = addSprite("MakeUp_Lips", "MakeUp_Lips.png", 383, 497, 0);
  MakeUp_Towel = addSprite("MakeUp_Towel", "MakeUp_Towel.png", 383, 497, 10);
  MakeUp_Panel = addSprite("MakeUp_Panel", "MakeUp_Panel.png", 383, 77, 10);

  // The option panel and its arrows wait hidden until a category is chosen.
  Option_Panel = addSprite("Option_Panel", "MAkeUp_Option_panel.png", 383, 221, 10);
  hide(Option_Panel);
  Page_Next_Arrow = addSprite("Page_Next_Arrow", "bottomnext.png", 713, 202, 10);
  hide(Page_Next_Arrow);
  Page_Previous_Arrow = addSprite("Page_Previous_Arrow", "bottomprevious.png", 40, 202, 10);
  hide(Page_Previous_Arrow);

  for (const Category& c : kCategories) {
    c.icon.of(*this) = addSprite(c.icon.name, c.iconPicture, c.iconAt.x, c.iconAt.y, 10);
    if (c.tool) {
      stage::Sprite* tool = addSprite(c.tool.name, c.toolPicture, kToolRest.x, kToolRest.y, 30);
      hide(tool);
      c.tool.of(*this) = tool;
    }
  }

  for (int n = 1; n <= kOptionCount; ++n)
    Option_Slots[n] = at(kSlotX[(n - 1) % kPageSize], kSlotY);

  // Interleaved by number (eyeliner 1, its overlay 1, blush 1, …, lens 1, eyeliner 2, …), so
  // a higher number of a family always draws over a lower one.
  for (int n = 1; n <= kOptionCount; ++n) {
    for (const Category& c : kCategories) {
      stage::Sprite* option = addSprite(stage::format("%s[%d]", c.options.name, n),
                                        stage::numbered(c.optionFamily, n), 0, 0, 10);
      option->setPosition(Option_Slots[n]);
      hide(option);
      c.options.of(*this)[n] = option;
      if (c.overlays) {
        stage::Sprite* overlay =
            addSprite(stage::format("%s[%d]", c.overlays.name, n),
                      stage::numbered(c.overlayFamily, n), c.overlayAt.x, c.overlayAt.y, c.overlayZ);
        overlay->setOpacity(0);
        c.overlays.of(*this)[n] = overlay;
      }
    }
  }

  // The probe is placed in screen units as it stands, far off screen.
  Tool_Tip = addSprite("Tool_Tip", "backsprt.png", 0, 0, 10);
  Tool_Tip->setPosition(kProbeParked, kProbeParked);
  Tool_Tip->setScale(kProbeScale * sx, kProbeScale * sy);
  Tool_Tip->setOpacity(0);
  return true;
}

// Every step runs for every touch: a hit in one does not end the handler.
bool MakeUp_View::onTouchBegan(stage::Touch* touch) {
  stage::Vec2 p = touchPoint(touch);

  if (hit(Next_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Wardrobe);
  } else if (hit(Previous_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Spa);
  } else if (hit(Menu_Button, p)) {
    playEffect("Button_sound.mp3");
    salon::goTo(salon::Route::Menu);
  }

  if (hit(Page_Next_Arrow, p) && Page_Next_Arrow->opacity() == salon::kButtonActive) {
    Page_Next_Arrow->setOpacity(salon::kButtonDimmed);
    Page_Previous_Arrow->setOpacity(salon::kButtonActive);
    MakeUp_Next_Method();
  } else if (hit(Page_Previous_Arrow, p) && Page_Previous_Arrow->opacity() == salon::kButtonActive) {
    Page_Previous_Arrow->setOpacity(salon::kButtonDimmed);
    Page_Next_Arrow->setOpacity(salon::kButtonActive);
    MakeUp_Previous_Method();
  }

  for (const Category& c : kCategories) {
    if (hit(c.icon.of(*this), p)) {
      selectCategory(c);
      break;
    }
  }

  if (const Category* c = categoryFor(Selected_Tool)) chooseOptions(*c, p);
  return true;
}

void MakeUp_View::selectCategory(const Category& c) {
  playEffect(c.iconSound);
  Selected_Tool = c.number;
  for (const Category& other : kCategories) {
    if (&other == &c) continue;
    putBack(other);
    (this->*other.hide)();
  }
  Page_Previous_Arrow->setOpacity(salon::kButtonDimmed);
  Page_Next_Arrow->setOpacity(salon::kButtonActive);

  // Invisible regions of the face, unscaled; the pointer they replace stays on the layer.
  for (const FaceTarget& t : c.targets) {
    if (!t.target) continue;
    stage::Ref<stage::Sprite> target = stage::Sprite::create("CloseSelected.png");
    target->setName(t.target.name);
    target->setPosition(at(t.at.x, t.at.y));
    target->setOpacity(0);
    t.target.of(*this) = target.get();
    addChild(target, 0);
  }

  show(Option_Panel);
  show(Page_Next_Arrow);
  show(Page_Previous_Arrow);
  if (c.tool) show(c.tool.of(*this));
  // Page 1 only, so that the slots match the arrows even when the category was already open on
  // page 2.
  setOptionsShown(c, 1, kPageSize, true);
  setOptionsShown(c, kPageSize + 1, kOptionCount, false);
}

// All ten options are tested: where two overlap, the higher number is the one that stays.
void MakeUp_View::chooseOptions(const Category& c, stage::Vec2 p) {
  for (int n = 1; n <= kOptionCount; ++n) {
    if (!hit(c.options.of(*this)[n], p)) continue;
    if (c.chooseSound) playEffect(c.chooseSound);
    if (c.chosen) this->*c.chosen = true;
    *c.lookChoice = n;
    if (c.eyeFamily) MakeUp_EyeBall->setTexture(stage::numbered(c.eyeFamily, n));
  }
  if (c.tool && this->*c.chosen && hit(c.tool.of(*this), p)) this->*c.inHand = true;
}

// The first tool in hand in the given order of categories, or null.
const MakeUp_View::Category* MakeUp_View::toolInHand(const int (&order)[kToolCount]) const {
  for (int n : order) {
    const Category* c = categoryFor(n);
    if (c->inHand && this->*c->inHand) return c;
  }
  return nullptr;
}

void MakeUp_View::onTouchMoved(stage::Touch* touch) {
  if (const Category* c = toolInHand(kMoveOrder)) dragTool(*c, touchPoint(touch));
  logTouchPosition(touch);
}

// The probe's offset is scaled by width / 1024 and height / 768, the reverse of the layout's
// factors: on 768 x 1024 the eyeliner's probe stands 45 left of and 53.3 above the finger.
void MakeUp_View::dragTool(const Category& c, stage::Vec2 p) {
  c.tool.of(*this)->setPosition(p);
  Tool_Tip->setPosition(p.x - visibleSize.width / 1024.0f * c.probeOffset.x,
                        p.y + visibleSize.height / 768.0f * c.probeOffset.y);

  int number = *c.lookChoice;  // set when the option was touched, so always 1-10 here
  if (number < 1 || number > kOptionCount) return;
  stage::Sprite* overlay = c.overlays.of(*this)[number];
  const stage::Rect probe = Tool_Tip->boundingBox();
  for (const FaceTarget& t : c.targets) {
    if (!t.target) continue;
    const stage::Sprite* target = t.target.of(*this);
    if (target && probe.intersectsRect(target->boundingBox())) {
      int o = overlay->opacity();
      overlay->setOpacity(static_cast<uint8_t>(o >= kFadeJumpFrom ? 255 : o + kFadeStep));
      return;
    }
  }
}

void MakeUp_View::onTouchEnded(stage::Touch*) {
  if (const Category* c = toolInHand(kReleaseOrder)) releaseTool(*c);
}

void MakeUp_View::releaseTool(const Category& c) {
  if (c.releaseSound) playEffect(c.releaseSound);
  putBack(c);
}

// A tool still in hand (its drag was cancelled) goes back to its rest place, silently, so a
// hidden tool never follows the finger in another category.
void MakeUp_View::putBack(const Category& c) {
  if (!c.inHand || !(this->*c.inHand)) return;
  c.tool.of(*this)->setPosition(at(kToolRest.x, kToolRest.y));
  this->*c.inHand = false;
}

// A cancelled touch leaves the tool where it is and still in hand.
void MakeUp_View::onTouchCancelled(stage::Touch*) {}

void MakeUp_View::setOptionsShown(const Category& c, int first, int last, bool shown) {
  for (int n = first; n <= last; ++n) {
    stage::Sprite* option = c.options.of(*this)[n];
    if (shown)
      show(option);
    else
      hide(option);
  }
}

void MakeUp_View::MakeUp_Next_Method() {
  const Category* c = categoryFor(Selected_Tool);
  if (!c) return;
  setOptionsShown(*c, 1, kPageSize, false);
  setOptionsShown(*c, kPageSize + 1, kOptionCount, true);
}

void MakeUp_View::MakeUp_Previous_Method() {
  const Category* c = categoryFor(Selected_Tool);
  if (!c) return;
  setOptionsShown(*c, 1, kPageSize, true);
  setOptionsShown(*c, kPageSize + 1, kOptionCount, false);
}

void MakeUp_View::hideCategory(const Category& c) {
  if (c.tool) hide(c.tool.of(*this));
  setOptionsShown(c, 1, kOptionCount, false);
}

void MakeUp_View::MakeUp_Hide_Tools1() { hideCategory(kCategories[0]); }
void MakeUp_View::MakeUp_Hide_Tools2() { hideCategory(kCategories[1]); }
void MakeUp_View::MakeUp_Hide_Tools3() { hideCategory(kCategories[2]); }
void MakeUp_View::MakeUp_Hide_Tools4() { hideCategory(kCategories[3]); }
void MakeUp_View::MakeUp_Hide_Tools5() { hideCategory(kCategories[4]); }
void MakeUp_View::MakeUp_Hide_Tools6() { hideCategory(kCategories[5]); }
