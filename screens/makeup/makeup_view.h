// MakeUp_View: the makeup studio, the second activity.
//
// The girl's face fills the middle; six panel icons along the bottom each open one category of
// makeup: its ten options on the option panel, five a page, and (for all but the eye lens) its
// tool beside the face. Touching an option records its number in the look choices, which the
// wardrobe reads; a lens re-pictures the eyes at once. The other categories show nothing until
// their tool is rubbed over the face: an invisible probe a little beside the finger meets the
// category's invisible face targets, and each move on one fades the chosen overlay in by a step.
// Next, previous and menu leave the screen.
//
// Every per-category difference is one row of the category table (makeup_categories.cpp); the
// handlers walk it. Shown means scale (sx, sy), hidden means scale (0, 0): a hidden sprite has an
// empty box and cannot be touched. The page in view is not stored: it is which half of the
// options is shown and the arrows' opacities (255 active, 100 dimmed). The studio runs no timed
// actions; every change is immediate. Every sprite is a child of the layer; members only point.
#pragma once

#include "screens/frame/screen.h"

class MakeUp_View : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<MakeUp_View> create();
  ~MakeUp_View() override;

  bool init() override;
  bool onTouchBegan(stage::Touch* touch) override;
  void onTouchMoved(stage::Touch* touch) override;
  void onTouchEnded(stage::Touch* touch) override;
  void onTouchCancelled(stage::Touch* touch) override;

  // Page 2 (options 6-10) / page 1 (options 1-5) of the selected category; none selected, no change.
  void MakeUp_Next_Method();
  void MakeUp_Previous_Method();
  // Hide one category's tool and its ten options (1 eyeliner, 2 blush, 3 eyebrow, 4 eyeshadow,
  // 5 lips, 6 eye lens). Overlays, targets, flags and look choices stay.
  void MakeUp_Hide_Tools1();
  void MakeUp_Hide_Tools2();
  void MakeUp_Hide_Tools3();
  void MakeUp_Hide_Tools4();
  void MakeUp_Hide_Tools5();
  void MakeUp_Hide_Tools6();

  // Sprite lists and slots are indexed by option number 1-10; entry 0 stays empty.
  using SpriteList = stage::Sprite* [11];
  using SlotList = stage::Vec2[11];
  // One row of the category table and one of its face targets; defined below.
  struct Category;
  struct FaceTarget;

  // Categories 1 to kCategoryCount, one row each; all but the eye lens have a tool.
  static constexpr int kCategoryCount = 6;
  static constexpr int kToolCount = 5;
  // The row of category n (the value of Selected_Tool), or null outside 1-kCategoryCount.
  static const Category* categoryFor(int n);

 private:
  // Where the rows are written and checked when compiled (makeup_categories.cpp).
  struct Tables;
  static const Category (&kCategories)[kCategoryCount];
  // Orders in which a moving and a lifted finger look for the tool in hand: each category
  // with a tool once.
  static const int (&kMoveOrder)[kToolCount];
  static const int (&kReleaseOrder)[kToolCount];

  void selectCategory(const Category& c);
  void chooseOptions(const Category& c, stage::Vec2 p);
  void dragTool(const Category& c, stage::Vec2 p);
  void releaseTool(const Category& c);
  void putBack(const Category& c);
  void hideCategory(const Category& c);
  void setOptionsShown(const Category& c, int first, int last, bool shown);
  const Category* toolInHand(const int (&order)[kToolCount]) const;

  SlotList Option_Slots;  // screen units, already scaled
  int Selected_Tool = 0;  // 0 until an icon is touched
  bool Lips_Chosen = false;
  bool Lipstick_In_Hand = false;
  bool Blush_Chosen = false;
  bool Blush_In_Hand = false;
  bool Eyeliner_In_Hand = false;
  bool Eyeliner_Chosen = false;
  bool Eyebrow_In_Hand = false;
  bool Eyebrow_Chosen = false;
  bool Eyeshadow_In_Hand = false;
  bool Eyeshadow_Chosen = false;

  stage::Sprite* Tool_Tip = nullptr;  // the probe that trails a dragged tool
  stage::Sprite* MakeUp_BG = nullptr;
  // Made afresh each time a category is chosen; an older one stays on the layer, untested.
  stage::Sprite* Face_Target1 = nullptr;
  stage::Sprite* Face_Target2 = nullptr;
  stage::Sprite* Face_Target3 = nullptr;
  stage::Sprite* Face_Target4 = nullptr;
  stage::Sprite* MakeUp_Character = nullptr;
  stage::Sprite* MakeUp_EyeBrow = nullptr;
  stage::Sprite* MakeUp_Lips = nullptr;
  stage::Sprite* MakeUp_EyeBall = nullptr;
  stage::Sprite* MakeUp_CloseEye = nullptr;
  stage::Sprite* MakeUp_White_Eye = nullptr;
  stage::Sprite* MakeUp_Towel = nullptr;
  stage::Sprite* MakeUp_Panel = nullptr;

  stage::Sprite* Eyelash_Icon = nullptr;
  stage::Sprite* Eyeliner_Tool = nullptr;
  SpriteList Eyeliner_Option = {};
  SpriteList Eyeliner_Use = {};
  stage::Sprite* Blush_Icon = nullptr;
  SpriteList Blush_Option = {};
  SpriteList Blush_Use = {};
  stage::Sprite* Blush_Tool = nullptr;
  stage::Sprite* Eyebrow_Icon = nullptr;
  SpriteList Eyebrow_Option = {};
  SpriteList Eyebrow_Use = {};
  stage::Sprite* Eyebrow_Tool = nullptr;
  stage::Sprite* Eyeshadow_Icon = nullptr;
  SpriteList Eyeshadow_Option = {};
  SpriteList Eyeshadow_Use = {};
  stage::Sprite* Eyeshadow_Tool = nullptr;
  stage::Sprite* Lipstick_Icon = nullptr;
  SpriteList Lips_Option = {};
  SpriteList Lips_Use = {};
  stage::Sprite* Lipstick_Tool = nullptr;
  stage::Sprite* Eyelens_Icon = nullptr;
  SpriteList Eyeball_Option = {};

  stage::Sprite* Option_Panel = nullptr;
  stage::Sprite* Page_Next_Arrow = nullptr;
  stage::Sprite* Page_Previous_Arrow = nullptr;
  stage::Sprite* Menu_Button = nullptr;
  stage::Sprite* Next_Button = nullptr;
  stage::Sprite* Previous_Button = nullptr;
};

struct MakeUp_View::FaceTarget {
  salon::Member<MakeUp_View, stage::Sprite*> target{};  // its member and node name
  stage::Vec2 at{};                                   // design canvas
};

// A row names what its category has; what it leaves out is null (the eye lens has no tool,
// no overlays and no targets).
struct MakeUp_View::Category {
  int number = 0;                                      // 1-6, the value of Selected_Tool
  salon::Member<MakeUp_View, stage::Sprite*> icon{};     // panel icon
  const char* iconPicture = nullptr;
  stage::Vec2 iconAt{};                                // design canvas
  const char* iconSound = nullptr;                     // played when the icon is touched
  salon::Member<MakeUp_View, stage::Sprite*> tool{};     // in-use tool
  const char* toolPicture = nullptr;
  salon::Member<MakeUp_View, SpriteList> options{};      // the ten options, nodes name[k]
  const char* optionFamily = nullptr;                  // "…_%d.png", 1-10
  salon::Member<MakeUp_View, SpriteList> overlays{};     // the ten face overlays, nodes name[k]
  const char* overlayFamily = nullptr;
  stage::Vec2 overlayAt{};                             // design canvas
  int overlayZ = 0;
  int* lookChoice = nullptr;                           // the look choice an option writes
  const char* chooseSound = nullptr;                   // played on each option touched
  const char* eyeFamily = nullptr;                     // an option puts this on the irises
  bool MakeUp_View::*chosen = nullptr;                 // an option was touched this visit
  bool MakeUp_View::*inHand = nullptr;                 // the tool is being dragged
  void (MakeUp_View::*hide)() = nullptr;               // MakeUp_Hide_ToolsN
  FaceTarget targets[2] = {};                          // made on selection, tested in order
  stage::Vec2 probeOffset{};                           // (dx, dy), see dragTool
  const char* releaseSound = nullptr;                  // played when the tool is let go
};
