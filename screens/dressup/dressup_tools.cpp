// The wardrobe's tool table: everything that differs from one kind of item to the next.
// Asset names are spelt as the files are ("Nacklace", "Oprion", "Googles", "Earing").
#include "screens/dressup/dressup_view.h"

using V = DressUp_View;
using Step = DressUp_View::Step;
// Pairs a view member with its name: dressup_view.cpp reads the sprite through `.of(*this)` and
// names the new sprite from `.name`. It is undefined again after the table, so the short name
// stays inside this file.
#define MEMBER(m) SALON_MEMBER(V, m)

// A scope of the view's own, so that the rows may name its members, and constexpr, so that
// they are checked as they are compiled.
struct DressUp_View::Tables {
  // The order of `steps` is the order in which chooseItem runs them. With tool 2 open, a tap on
  // option 3 sparkles at (414, 735), plays Hair.mp3, shows the Necklace_Use sprite and then gives
  // it Nacklace_Use_3.png. A row without `openSound` opens with the button sound alone, and null
  // entries in `sounds` are skipped. The `%d` in both families takes the option number, 1 to 10,
  // so each family needs a picture for every one of them. The fields must stay in the order Tool
  // declares them, as designated initializers require.
  static constexpr Tool tools[kToolCount] = {
      {.number = 1,
       .icon = MEMBER(Dress_Icon), .iconPicture = "Dressup_Panal_Obj2.png", .iconAt = {50, 733},
       .options = MEMBER(Dress_Options), .optionFamily = "Dress_Option_%d.png",
       .positions = &V::Item_Option_Pos,
       .worn = MEMBER(Dress_Use), .wornFamily = "Dress_Use_%d.png",
       .wornAtStart = "Dress_Use_1.png",
       .hide = &V::Dressup_Tools1_Hide, .openSound = "Dres up (2).mp3",
       .steps = {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, .sparkleAt = {433, 616},
       .sounds = {"Dres up (1).mp3", "Dress.mp3"}},
      {.number = 2,
       .icon = MEMBER(Necklace_Icon), .iconPicture = "Dressup_Panal_Obj6.png", .iconAt = {68, 547},
       .options = MEMBER(Necklace_Options), .optionFamily = "Nacklace_Oprion_%d.png",
       .positions = &V::Item_Option_Pos,
       .worn = MEMBER(Necklace_Use), .wornFamily = "Nacklace_Use_%d.png",
       .wornAtStart = "Nacklace_Use_1.png",
       .hide = &V::Dressup_Tools2_Hide,
       .steps = {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, .sparkleAt = {414, 735},
       .sounds = {"Hair.mp3"}},
      {.number = 3,
       .icon = MEMBER(Glasses_Icon), .iconPicture = "Dressup_Panal_Obj1.png", .iconAt = {67, 328},
       .options = MEMBER(Glasses_Options), .optionFamily = "Googles_Option_%d.png",
       .positions = &V::Item_Option_Pos,
       .worn = MEMBER(Glasses_Use), .wornFamily = "Googles_Use_%d.png",
       .wornAtStart = "Googles_Use_1.png",
       .hide = &V::Dressup_Tools3_Hide,
       .steps = {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, .sparkleAt = {415, 828},
       .sounds = {"Shoes.mp3", "Sunglass.mp3"}},
      {.number = 4,
       .icon = MEMBER(Purse_Icon), .iconPicture = "Dressup_Panal_Obj7.png", .iconAt = {68, 170},
       .options = MEMBER(Purse_Options), .optionFamily = "Purse_Option_%d.png",
       .positions = &V::Item_Option_Pos,
       .worn = MEMBER(Purse_Use), .wornFamily = "Purse_Use_%d.png",
       .wornAtStart = "Purse_Use_1.png",
       .hide = &V::Dressup_Tools4_Hide,
       .steps = {Step::Sounds, Step::Sparkle, Step::Show, Step::Picture}, .sparkleAt = {538, 478},
       .sounds = {"Purse.mp3"}},
      // Hair is always worn (the towel first), so it has no show step.
      {.number = 5,
       .icon = MEMBER(Hair_Icon), .iconPicture = "Dressup_Panal_Obj3.png", .iconAt = {199, 641},
       .options = MEMBER(Hair_Options), .optionFamily = "Hair_Option_%d.png",
       .positions = &V::Hair_Option_Pos,
       .worn = MEMBER(Hair_Use), .wornFamily = "Hair_Use_%d.png",
       .wornAtStart = "Dressup_Towel.png",
       .wornShownAtStart = true,
       .hide = &V::Dressup_Tools5_Hide,
       .steps = {Step::Sparkle, Step::Sounds, Step::Picture}, .sparkleAt = {412, 888},
       .sounds = {"Hair.mp3"}},
      // Earrings come without a sparkle.
      {.number = 6,
       .icon = MEMBER(Earrings_Icon), .iconPicture = "Dressup_Panal_Obj4.png", .iconAt = {202, 424},
       .options = MEMBER(Earrings_Options), .optionFamily = "Earings_Option_%d.png",
       .positions = &V::Item_Option_Pos,
       .worn = MEMBER(Earrings_Use), .wornFamily = "Earing_Use_%d.png",
       .wornAtStart = "Earing_Use_1.png",
       .hide = &V::Dressup_Tools6_Hide, .openSound = "Earings (4).mp3",
       .steps = {Step::Sounds, Step::Show, Step::Picture},
       .sounds = {"Earings.mp3"}},
      {.number = 7,
       .icon = MEMBER(Shoes_Icon), .iconPicture = "Dressup_Panal_Obj5.png", .iconAt = {200, 249},
       .options = MEMBER(Shoes_Options), .optionFamily = "Shoes_Option_%d.png",
       .positions = &V::Shoes_Option_Pos,
       .worn = MEMBER(Shoes_Use), .wornFamily = "Shoes_Use_%d.png",
       .wornAtStart = "Shoes_Use_1.png",
       .hide = &V::Dressup_Tools7_Hide, .openSound = "Shoes (2).mp3",
       .steps = {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, .sparkleAt = {422, 104},
       .sounds = {"Purse.mp3", "Shoes.mp3"}},
  };
  // hair, dress, necklace, glasses, purse, earrings, shoes
  static constexpr int panelOrder[kToolCount] = {5, 1, 2, 3, 4, 6, 7};
  // hair (or towel), dress, glasses, necklace, purse, earrings, shoes
  static constexpr int wornOrder[kToolCount] = {5, 1, 3, 2, 4, 6, 7};

  // Were two rows swapped, hideAll(5) would hide another tool's options and leave the hair on the
  // panel.
  static_assert(salon::numberedInOrder(tools), "row k is tool k + 1: toolFor relies on it");
  // init creates the options by walking this list: a number left out would leave that tool without
  // option sprites, and a repeated one would create its ten options twice.
  static_assert(salon::numbersOnce(panelOrder, kToolCount), "the panel shows every tool once");
  // A number left out here would leave chooseItem without a sprite to dress; a repeated one would
  // add a second sprite and lose track of the first.
  static_assert(salon::numbersOnce(wornOrder, kToolCount), "the girl wears every tool's item once");
};

#undef MEMBER

// A reference to the whole array keeps its length in the type, so range-for in init and openTool
// covers all the rows, and nothing is copied.
const DressUp_View::Tool (&DressUp_View::kTools)[kToolCount] = Tables::tools;
// Used twice: init adds option k of each tool in this order, and onTouchBegan tests the icons in
// it, opening only the first one hit.
const int (&DressUp_View::kPanelOrder)[kToolCount] = Tables::panelOrder;
// Bottom to top: the worn sprites share one z, so hair is added first and lies under the rest, and
// shoes come last.
const int (&DressUp_View::kWornOrder)[kToolCount] = Tables::wornOrder;

// Null stands for "no tool open": Selected_Tool is 0 until an icon is tapped, and the page methods
// and onTouchBegan test for it. init and hideAll dereference the result unchecked, so they may
// pass only 1 to 7; toolFor(7) gives row 6, the shoes.
const DressUp_View::Tool* DressUp_View::toolFor(int n) {
  return n >= 1 && n <= kToolCount ? &kTools[n - 1] : nullptr;
}
