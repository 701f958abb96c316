// The studio's category table: everything that differs from one kind of makeup to the next.
// Asset names are spelt as the files are ("Panal", "Bluse", "Eye_Bro", "Eyen lens").
#include "screens/makeup/makeup_view.h"

using V = MakeUp_View;

const MakeUp_View::Category MakeUp_View::kCategories[6] = {
    {1, &V::Eyelash_Icon, "Eyelash_Icon", "MakeUp_Panal_Obj_EyeLash.png", {60, 64},
     "Eyelash (1).mp3",
     &V::Eyeliner_Tool, "Eyeliner_Tool", "MakeUp_Use_Tool_EyeLiner.png",
     &V::Eyeliner_Option, "Eyeliner_Option", "MakeUp_Option_Eyeliner_%d.png",
     &V::Eyeliner_Use, "Eyeliner_Use", "MakeUp_Use_EyeLiner_%d.png", {385, 564}, 11,
     &Next_eyelinear, nullptr, nullptr,
     &V::Eyeliner_Chosen, &V::Eyeliner_In_Hand, &V::MakeUp_Hide_Tools1,
     {{&V::Face_Target1, "Face_Target1", {306, 583}}, {&V::Face_Target2, "Face_Target2", {480, 583}}},
     {60, 40}, "Eyelash.mp3"},
    {2, &V::Blush_Icon, "Blush_Icon", "MakeUp_Panal_Obj_Blush.png", {181, 64},
     "Blush (1).mp3",
     &V::Blush_Tool, "Blush_Tool", "MakeUp_Use_Tool_Blush.png",
     &V::Blush_Option, "Blush_Option", "MakeUp_Option_Blush_%d.png",
     &V::Blush_Use, "Blush_Use", "MakeUp_Use_Bluse_%d.png", {397, 440}, 11,
     &Next_blusher, nullptr, nullptr,
     &V::Blush_Chosen, &V::Blush_In_Hand, &V::MakeUp_Hide_Tools2,
     {{&V::Face_Target1, "Face_Target1", {499, 436}}, {&V::Face_Target2, "Face_Target2", {284, 436}}},
     {50, 30}, "Blush.mp3"},
    {3, &V::Eyebrow_Icon, "Eyebrow_Icon", "MakeUp_Panal_Obj_EyeBrow.png", {306, 64},
     "Bottoms.mp3",
     &V::Eyebrow_Tool, "Eyebrow_Tool", "MakeUp_Use_Tool_EyeBrow.png",
     &V::Eyebrow_Option, "Eyebrow_Option", "MakeUp_Option_Eye_Bro_%d.png",
     &V::Eyebrow_Use, "Eyebrow_Use", "MakeUp_Use_EyeBro_%d.png", {385, 611}, 15,
     &Next_eyebrow, nullptr, nullptr,
     &V::Eyebrow_Chosen, &V::Eyebrow_In_Hand, &V::MakeUp_Hide_Tools3,
     {{&V::Face_Target1, "Face_Target1", {297, 620}}, {&V::Face_Target2, "Face_Target2", {482, 620}}},
     {80, 60}, nullptr},
    // Eyeshadow works on the eyes like the eyeliner, through targets of its own.
    {4, &V::Eyeshadow_Icon, "Eyeshadow_Icon", "MakeUp_Panal_Obj_EyeShadow.png", {428, 64},
     "Eyeshadow (1).mp3",
     &V::Eyeshadow_Tool, "Eyeshadow_Tool", "MakeUp_Use_Tool_Eyeshadow.png",
     &V::Eyeshadow_Option, "Eyeshadow_Option", "MakeUp_Option_Eye_Shadow_%d.png",
     &V::Eyeshadow_Use, "Eyeshadow_Use", "MakeUp_Use_EyeShadow_%d.png", {391, 576}, 15,
     &Next_eyeshadow, nullptr, nullptr,
     &V::Eyeshadow_Chosen, &V::Eyeshadow_In_Hand, &V::MakeUp_Hide_Tools4,
     {{&V::Face_Target3, "Face_Target3", {306, 583}}, {&V::Face_Target4, "Face_Target4", {480, 583}}},
     {50, 30}, "Eyeshadow.mp3"},
    // Lips: one target, and the choice itself is heard.
    {5, &V::Lipstick_Icon, "Lipstick_Icon", "MakeUp_Panal_Obj_Lipstick.png", {558, 64},
     "Lipstick (2).mp3",
     &V::Lipstick_Tool, "Lipstick_Tool", "MakeUp_Use_Tool_lipstick.png",
     &V::Lips_Option, "Lips_Option", "MakeUp_Option_Lips_%d.png",
     &V::Lips_Use, "Lips_Use", "MakeUp_Use_Lips_%d.png", {396, 411}, 15,
     &Next_lips, "Lips.mp3", nullptr,
     &V::Lips_Chosen, &V::Lipstick_In_Hand, &V::MakeUp_Hide_Tools5,
     {{&V::Face_Target3, "Face_Target3", {394, 417}}, {nullptr, nullptr, {0, 0}}},
     {50, 30}, nullptr},
    // The eye lens has no tool: a choice re-pictures the irises at once.
    {6, &V::Eyelens_Icon, "Eyelens_Icon", "MakeUp_Panal_Obj_Eyelens.png", {686, 64},
     "Bottoms.mp3",
     nullptr, nullptr, nullptr,
     &V::Eyeball_Option, "Eyeball_Option", "MakeUp_Option_Eye_Ball_%d.png",
     nullptr, nullptr, nullptr, {0, 0}, 0,
     &Next_eyecolor, "Eyen lens.mp3", "MakeUp_Use_EYEBall_%d.png",
     nullptr, nullptr, &V::MakeUp_Hide_Tools6,
     {{nullptr, nullptr, {0, 0}}, {nullptr, nullptr, {0, 0}}},
     {0, 0}, nullptr},
};

// eyeliner, blush, eyebrow, eyeshadow, lipstick
const int MakeUp_View::kMoveOrder[5] = {1, 2, 3, 4, 5};
// eyeliner, eyebrow, blush, eyeshadow, lipstick
const int MakeUp_View::kReleaseOrder[5] = {1, 3, 2, 4, 5};

const MakeUp_View::Category* MakeUp_View::categoryFor(int n) {
  return n >= 1 && n <= 6 ? &kCategories[n - 1] : nullptr;
}
