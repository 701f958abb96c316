// The wardrobe's tool table: everything that differs from one kind of item to the next.
// Asset names are spelt as the files are ("Nacklace", "Oprion", "Googles", "Earing").
#include "screens/dressup/dressup_view.h"

using V = DressUp_View;
using Step = DressUp_View::Step;

const DressUp_View::Tool DressUp_View::kTools[7] = {
    {1, &V::Dress_Icon, "Dress_Icon", "Dressup_Panal_Obj2.png", {50, 733},
     &V::Dress_Options, "Dress_Options", "Dress_Option_%d.png", &V::Item_Option_Pos,
     &V::Dress_Use, "Dress_Use", "Dress_Use_%d.png", "Dress_Use_1.png", false,
     &V::Dressup_Tools1_Hide, "Dres up (2).mp3",
     {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, {433, 616},
     {"Dres up (1).mp3", "Dress.mp3"}},
    {2, &V::Necklace_Icon, "Necklace_Icon", "Dressup_Panal_Obj6.png", {68, 547},
     &V::Necklace_Options, "Necklace_Options", "Nacklace_Oprion_%d.png", &V::Item_Option_Pos,
     &V::Necklace_Use, "Necklace_Use", "Nacklace_Use_%d.png", "Nacklace_Use_1.png", false,
     &V::Dressup_Tools2_Hide, nullptr,
     {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, {414, 735},
     {"Hair.mp3", nullptr}},
    {3, &V::Glasses_Icon, "Glasses_Icon", "Dressup_Panal_Obj1.png", {67, 328},
     &V::Glasses_Options, "Glasses_Options", "Googles_Option_%d.png", &V::Item_Option_Pos,
     &V::Glasses_Use, "Glasses_Use", "Googles_Use_%d.png", "Googles_Use_1.png", false,
     &V::Dressup_Tools3_Hide, nullptr,
     {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, {415, 828},
     {"Shoes.mp3", "Sunglass.mp3"}},
    {4, &V::Purse_Icon, "Purse_Icon", "Dressup_Panal_Obj7.png", {68, 170},
     &V::Purse_Options, "Purse_Options", "Purse_Option_%d.png", &V::Item_Option_Pos,
     &V::Purse_Use, "Purse_Use", "Purse_Use_%d.png", "Purse_Use_1.png", false,
     &V::Dressup_Tools4_Hide, nullptr,
     {Step::Sounds, Step::Sparkle, Step::Show, Step::Picture}, {538, 478},
     {"Purse.mp3", nullptr}},
    // Hair is always worn (the towel first), so it has no show step.
    {5, &V::Hair_Icon, "Hair_Icon", "Dressup_Panal_Obj3.png", {199, 641},
     &V::Hair_Options, "Hair_Options", "Hair_Option_%d.png", &V::Hair_Option_Pos,
     &V::Hair_Use, "Hair_Use", "Hair_Use_%d.png", "Dressup_Towel.png", true,
     &V::Dressup_Tools5_Hide, nullptr,
     {Step::Sparkle, Step::Sounds, Step::Picture, Step::None}, {412, 888},
     {"Hair.mp3", nullptr}},
    // Earrings come without a sparkle.
    {6, &V::Earrings_Icon, "Earrings_Icon", "Dressup_Panal_Obj4.png", {202, 424},
     &V::Earrings_Options, "Earrings_Options", "Earings_Option_%d.png", &V::Item_Option_Pos,
     &V::Earrings_Use, "Earrings_Use", "Earing_Use_%d.png", "Earing_Use_1.png", false,
     &V::Dressup_Tools6_Hide, "Earings (4).mp3",
     {Step::Sounds, Step::Show, Step::Picture, Step::None}, {0, 0},
     {"Earings.mp3", nullptr}},
    {7, &V::Shoes_Icon, "Shoes_Icon", "Dressup_Panal_Obj5.png", {200, 249},
     &V::Shoes_Options, "Shoes_Options", "Shoes_Option_%d.png", &V::Shoes_Option_Pos,
     &V::Shoes_Use, "Shoes_Use", "Shoes_Use_%d.png", "Shoes_Use_1.png", false,
     &V::Dressup_Tools7_Hide, "Shoes (2).mp3",
     {Step::Sparkle, Step::Sounds, Step::Show, Step::Picture}, {422, 104},
     {"Purse.mp3", "Shoes.mp3"}},
};

// hair, dress, necklace, glasses, purse, earrings, shoes
const int DressUp_View::kPanelOrder[7] = {5, 1, 2, 3, 4, 6, 7};
// hair (or towel), dress, glasses, necklace, purse, earrings, shoes
const int DressUp_View::kWornOrder[7] = {5, 1, 3, 2, 4, 6, 7};

const DressUp_View::Tool* DressUp_View::toolFor(int n) {
  return n >= 1 && n <= 7 ? &kTools[n - 1] : nullptr;
}
