// The studio's category table: everything that differs from one kind of makeup to the next.
// Asset names are spelt as the files are ("Panal", "Bluse", "Eye_Bro", "Eyen lens").
#include "screens/makeup/makeup_view.h"

using V = MakeUp_View;
#define MEMBER(m) SALON_MEMBER(V, m)

namespace {

using Category = MakeUp_View::Category;

// How many categories have a tool to hold.
constexpr int withTool(const Category (&rows)[MakeUp_View::kCategoryCount]) {
  int tools = 0;
  for (const Category& c : rows) tools += c.tool ? 1 : 0;
  return tools;
}
// An order of tools names only categories that have one (its numbers are 1..kCategoryCount).
constexpr bool onlyTools(const Category (&rows)[MakeUp_View::kCategoryCount],
                         const int (&order)[MakeUp_View::kToolCount]) {
  for (int n : order)
    if (!rows[n - 1].tool) return false;
  return true;
}

}  // namespace

// A scope of the view's own, so that the rows may name its members, and constexpr, so that
// they are checked as they are compiled.
struct MakeUp_View::Tables {
  static constexpr Category categories[kCategoryCount] = {
      {.number = 1,
       .icon = MEMBER(Eyelash_Icon), .iconPicture = "MakeUp_Panal_Obj_EyeLash.png",
       .iconAt = {60, 64},
       .iconSound = "Eyelash (1).mp3",
       .tool = MEMBER(Eyeliner_Tool), .toolPicture = "MakeUp_Use_Tool_EyeLiner.png",
       .options = MEMBER(Eyeliner_Option), .optionFamily = "MakeUp_Option_Eyeliner_%d.png",
       .overlays = MEMBER(Eyeliner_Use), .overlayFamily = "MakeUp_Use_EyeLiner_%d.png",
       .overlayAt = {385, 564}, .overlayZ = 11,
       .lookChoice = &Next_eyelinear,
       .chosen = &V::Eyeliner_Chosen, .inHand = &V::Eyeliner_In_Hand,
       .hide = &V::MakeUp_Hide_Tools1,
       .targets = {{MEMBER(Face_Target1), {306, 583}}, {MEMBER(Face_Target2), {480, 583}}},
       .probeOffset = {60, 40}, .releaseSound = "Eyelash.mp3"},
      {.number = 2,
       .icon = MEMBER(Blush_Icon), .iconPicture = "MakeUp_Panal_Obj_Blush.png", .iconAt = {181, 64},
       .iconSound = "Blush (1).mp3",
       .tool = MEMBER(Blush_Tool), .toolPicture = "MakeUp_Use_Tool_Blush.png",
       .options = MEMBER(Blush_Option), .optionFamily = "MakeUp_Option_Blush_%d.png",
       .overlays = MEMBER(Blush_Use), .overlayFamily = "MakeUp_Use_Bluse_%d.png",
       .overlayAt = {397, 440}, .overlayZ = 11,
       .lookChoice = &Next_blusher,
       .chosen = &V::Blush_Chosen, .inHand = &V::Blush_In_Hand, .hide = &V::MakeUp_Hide_Tools2,
       .targets = {{MEMBER(Face_Target1), {499, 436}}, {MEMBER(Face_Target2), {284, 436}}},
       .probeOffset = {50, 30}, .releaseSound = "Blush.mp3"},
      {.number = 3,
       .icon = MEMBER(Eyebrow_Icon), .iconPicture = "MakeUp_Panal_Obj_EyeBrow.png",
       .iconAt = {306, 64},
       .iconSound = "Bottoms.mp3",
       .tool = MEMBER(Eyebrow_Tool), .toolPicture = "MakeUp_Use_Tool_EyeBrow.png",
       .options = MEMBER(Eyebrow_Option), .optionFamily = "MakeUp_Option_Eye_Bro_%d.png",
       .overlays = MEMBER(Eyebrow_Use), .overlayFamily = "MakeUp_Use_EyeBro_%d.png",
       .overlayAt = {385, 611}, .overlayZ = 15,
       .lookChoice = &Next_eyebrow,
       .chosen = &V::Eyebrow_Chosen, .inHand = &V::Eyebrow_In_Hand, .hide = &V::MakeUp_Hide_Tools3,
       .targets = {{MEMBER(Face_Target1), {297, 620}}, {MEMBER(Face_Target2), {482, 620}}},
       .probeOffset = {80, 60}},
      // Eyeshadow works on the eyes like the eyeliner, through targets of its own.
      {.number = 4,
       .icon = MEMBER(Eyeshadow_Icon), .iconPicture = "MakeUp_Panal_Obj_EyeShadow.png",
       .iconAt = {428, 64}, .iconSound = "Eyeshadow (1).mp3",
       .tool = MEMBER(Eyeshadow_Tool), .toolPicture = "MakeUp_Use_Tool_Eyeshadow.png",
       .options = MEMBER(Eyeshadow_Option), .optionFamily = "MakeUp_Option_Eye_Shadow_%d.png",
       .overlays = MEMBER(Eyeshadow_Use), .overlayFamily = "MakeUp_Use_EyeShadow_%d.png",
       .overlayAt = {391, 576}, .overlayZ = 15,
       .lookChoice = &Next_eyeshadow,
       .chosen = &V::Eyeshadow_Chosen, .inHand = &V::Eyeshadow_In_Hand,
       .hide = &V::MakeUp_Hide_Tools4,
       .targets = {{MEMBER(Face_Target3), {306, 583}}, {MEMBER(Face_Target4), {480, 583}}},
       .probeOffset = {50, 30}, .releaseSound = "Eyeshadow.mp3"},
      // Lips: one target, and the choice itself is heard.
      {.number = 5,
       .icon = MEMBER(Lipstick_Icon), .iconPicture = "MakeUp_Panal_Obj_Lipstick.png",
       .iconAt = {558, 64},
       .iconSound = "Lipstick (2).mp3",
       .tool = MEMBER(Lipstick_Tool), .toolPicture = "MakeUp_Use_Tool_lipstick.png",
       .options = MEMBER(Lips_Option), .optionFamily = "MakeUp_Option_Lips_%d.png",
       .overlays = MEMBER(Lips_Use), .overlayFamily = "MakeUp_Use_Lips_%d.png",
       .overlayAt = {396, 411}, .overlayZ = 15,
       .lookChoice = &Next_lips, .chooseSound = "Lips.mp3",
       .chosen = &V::Lips_Chosen, .inHand = &V::Lipstick_In_Hand, .hide = &V::MakeUp_Hide_Tools5,
       .targets = {{MEMBER(Face_Target3), {394, 417}}},
       .probeOffset = {50, 30}},
      // The eye lens has no tool: a choice re-pictures the irises at once.
      {.number = 6,
       .icon = MEMBER(Eyelens_Icon), .iconPicture = "MakeUp_Panal_Obj_Eyelens.png",
       .iconAt = {686, 64},
       .iconSound = "Bottoms.mp3",
       .options = MEMBER(Eyeball_Option), .optionFamily = "MakeUp_Option_Eye_Ball_%d.png",
       .lookChoice = &Next_eyecolor, .chooseSound = "Eyen lens.mp3",
       .eyeFamily = "MakeUp_Use_EYEBall_%d.png",
       .hide = &V::MakeUp_Hide_Tools6},
  };
  // eyeliner, blush, eyebrow, eyeshadow, lipstick
  static constexpr int moveOrder[kToolCount] = {1, 2, 3, 4, 5};
  // eyeliner, eyebrow, blush, eyeshadow, lipstick
  static constexpr int releaseOrder[kToolCount] = {1, 3, 2, 4, 5};

  static_assert(salon::numberedInOrder(categories),
                "row k is category k + 1: categoryFor relies on it");
  static_assert(withTool(categories) == kToolCount, "kToolCount counts the categories with a tool");
  static_assert(salon::numbersOnce(moveOrder, kCategoryCount) &&
                    onlyTools(categories, moveOrder),
                "a moving finger looks for each tool once");
  static_assert(salon::numbersOnce(releaseOrder, kCategoryCount) &&
                    onlyTools(categories, releaseOrder),
                "a lifted finger looks for each tool once");
};

#undef MEMBER

const MakeUp_View::Category (&MakeUp_View::kCategories)[kCategoryCount] = Tables::categories;
const int (&MakeUp_View::kMoveOrder)[kToolCount] = Tables::moveOrder;
const int (&MakeUp_View::kReleaseOrder)[kToolCount] = Tables::releaseOrder;

const MakeUp_View::Category* MakeUp_View::categoryFor(int n) {
  return n >= 1 && n <= kCategoryCount ? &kCategories[n - 1] : nullptr;
}
