// DressUp_View: the wardrobe, the last activity.
//
// The girl stands in the middle with a towel on her head and the makeup chosen in the studio on
// her face (read once, when the screen is built). Seven panel icons open the option panel on one
// kind of item (a "tool"), five items a page, two pages; touching an item puts it on the girl
// with a sparkle and its sounds. Menu and previous leave the screen.
//
// Every per-tool difference lives in one table (dressup_tools.cpp); the code below walks it.
// Shown means scale (sx, sy), hidden means scale (0, 0): a hidden sprite has an empty box and
// cannot be touched. The page state is held in the page buttons' opacities (255 active, 100
// dimmed). Every sprite and emitter is a child of the layer; the members only point at them.
#pragma once

#include <cstdint>

#include "engine/particles.h"
#include "screens/frame/screen.h"

class DressUp_View : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<DressUp_View> create();
  ~DressUp_View() override;

  bool init() override;
  bool onTouchBegan(stage::Touch* touch) override;
  void onTouchMoved(stage::Touch* touch) override;
  void onTouchEnded(stage::Touch* touch) override;
  void onTouchCancelled(stage::Touch* touch) override;

  // The panel-icon click, when the sound is on.
  void Dressup_Buttons_Sound();
  // First page (options 1-5) / second page (options 6-10) of the open tool; no tool, no change.
  void Dressup_Up_Method();
  void Dressup_Down_Method();
  // Hide all ten options of one tool (1 dress, 2 necklace, 3 glasses, 4 purse, 5 hair,
  // 6 earrings, 7 shoes).
  void Dressup_Tools1_Hide();
  void Dressup_Tools2_Hide();
  void Dressup_Tools3_Hide();
  void Dressup_Tools4_Hide();
  void Dressup_Tools5_Hide();
  void Dressup_Tools6_Hide();
  void Dressup_Tools7_Hide();

  // One row of the tool table; defined below, filled in dressup_tools.cpp.
  struct Tool;
  // What choosing an item does, one step at a time, in the tool's own order.
  enum class Step : uint8_t { None, Sparkle, Sounds, Show, Picture };
  // Option lists and position lists are indexed by option number 1-10; entry 0 stays empty.
  using OptionList = stage::Sprite* [11];
  using PositionList = stage::Vec2[11];

  // Tools 1 to kToolCount, one row each.
  static constexpr int kToolCount = 7;
  // The row of tool n, or null outside 1-kToolCount.
  static const Tool* toolFor(int n);

 private:
  // Where the rows are written and checked when compiled (dressup_tools.cpp).
  struct Tables;
  static const Tool (&kTools)[kToolCount];
  // Panel order: the options are created interleaved in it and the icons are tested in it.
  static const int (&kPanelOrder)[kToolCount];
  // Layering of the worn items on the girl, bottom first.
  static const int (&kWornOrder)[kToolCount];

  void openTool(const Tool& tool);
  void chooseItem(const Tool& tool, int k);
  void showOptions(const Tool& tool, int first, int last);
  void hideOptions(const Tool& tool, int first, int last);
  void hideAll(int toolNumber);

  int Selected_Tool = 0;  // the tool the option panel shows, 0 until an icon is tapped
  PositionList Hair_Option_Pos;
  PositionList Item_Option_Pos;
  PositionList Shoes_Option_Pos;

  stage::Sprite* Dressup_Background = nullptr;
  stage::Sprite* Menu_Button = nullptr;
  stage::Sprite* Previous_Button = nullptr;
  stage::Sprite* Tool_Panel = nullptr;
  stage::Sprite* Dress_Icon = nullptr;
  stage::Sprite* Necklace_Icon = nullptr;
  stage::Sprite* Glasses_Icon = nullptr;
  stage::Sprite* Purse_Icon = nullptr;
  stage::Sprite* Hair_Icon = nullptr;
  stage::Sprite* Earrings_Icon = nullptr;
  stage::Sprite* Shoes_Icon = nullptr;
  stage::Sprite* Girl = nullptr;
  stage::Sprite* Hair_Use = nullptr;  // the towel until a hair is chosen
  stage::Sprite* Dress_Use = nullptr;
  stage::Sprite* Glasses_Use = nullptr;
  stage::Sprite* Necklace_Use = nullptr;
  stage::Sprite* Purse_Use = nullptr;
  stage::Sprite* Earrings_Use = nullptr;
  stage::Sprite* Shoes_Use = nullptr;
  stage::Sprite* Eyeball_Overlay = nullptr;
  stage::Sprite* Eyebrow_Overlay = nullptr;
  stage::Sprite* Lips_Overlay = nullptr;
  stage::Sprite* Blush_Overlay = nullptr;
  stage::Sprite* Eyeliner_Overlay = nullptr;
  stage::Sprite* Eyeshadow_Overlay = nullptr;
  stage::Sprite* Option_Panel = nullptr;
  stage::Sprite* Up_Button = nullptr;
  stage::Sprite* Down_Button = nullptr;

  OptionList Hair_Options;
  OptionList Dress_Options;
  OptionList Necklace_Options;
  OptionList Glasses_Options;
  OptionList Purse_Options;
  OptionList Earrings_Options;
  OptionList Shoes_Options;

  // The sparkle of the latest choice; earlier ones stay on the layer until the screen goes.
  stage::ParticleEmitter* Star_Particle = nullptr;
};

// A row names what its tool has; what it leaves out is null or None.
struct DressUp_View::Tool {
  int number = 0;                                       // 1-7, the key of every per-tool rule
  salon::Member<DressUp_View, stage::Sprite*> icon{};     // panel icon
  const char* iconPicture = nullptr;
  stage::Vec2 iconAt{};                                 // design canvas
  salon::Member<DressUp_View, OptionList> options{};      // the ten option sprites, nodes name[k]
  const char* optionFamily = nullptr;                   // "…_%d.png", 1-10
  PositionList DressUp_View::*positions = nullptr;      // where options 1-10 sit
  salon::Member<DressUp_View, stage::Sprite*> worn{};     // the item on the girl
  const char* wornFamily = nullptr;                     // "…_%d.png", 1-10
  const char* wornAtStart = nullptr;                    // picture of the worn sprite when built
  bool wornShownAtStart = false;                        // only the towel is on from the start
  void (DressUp_View::*hide)() = nullptr;               // Dressup_ToolsN_Hide
  const char* openSound = nullptr;                      // played with the click on opening
  Step steps[4] = {};                                   // choosing an item, in order
  stage::Vec2 sparkleAt{};                              // design canvas
  const char* sounds[2] = {};                           // played one after the other
};
