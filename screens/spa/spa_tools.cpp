// What each spa tool does on the face while it is held, and how it goes back to its panel.
// P is the touch point in screen units. The probes' offsets from the finger are design units,
// scaled by (sx, sy) like every position, and each tool's picture draws its working end there.
#include "engine/action.h"
#include "engine/audio.h"
#include "screens/spa/spa_view.h"

namespace {

// A mask is complete once its opacity passes kMaskComplete; rubbing raises it by kRubStep, so
// it never wraps. The soap chimes one step before it completes.
constexpr int kMaskComplete = 244;
constexpr int kSoapChime = 245;
constexpr int kRubStep = 3;

// From the finger to the working end, design canvas: the remover's loop, the tweezers' tips,
// the shower head's rose, and where the spray leaves the head.
constexpr stage::Vec2 kRemoverTipOffset{-90, -10};
constexpr stage::Vec2 kCutterTipOffset{-50, 0};
constexpr stage::Vec2 kShowerTipOffset{0, 40};
constexpr stage::Vec2 kSprayOffset{5, 20};

bool meets(const stage::Node* a, const stage::Node* b) {
  return a && b && a->boundingBox().intersectsRect(b->boundingBox());
}

}  // namespace

// --- Sounds shared by the rubbing tools -----------------------------------------------------

void SPA_View::Lather_Sounds() {
  if (MUSIC != 1) return;
  if (Soap_Loop_Started == 0) {
    Soap_Loop_Started = 1;
    Play_Loop("Soap.mp3");
  } else if (Soap2_Played == 0) {
    playEffect("Soap (2).mp3");
    Soap2_Played = 1;
  }
}

void SPA_View::Play_Loop(const char* file) {
  if (playEffect(file, true)) Loop_Playing = true;
}

void SPA_View::Stop_Effects() {
  stage::audio().stopAllEffects();
  Loop_Playing = false;
}

void SPA_View::Chime() {
  if (MUSIC == 1 && Chime_Played == 0) {
    playEffect("Shower (5).mp3");
    Chime_Played = 1;
  }
}

// --- Soap and the two mask brushes ----------------------------------------------------------

bool SPA_View::Soap_Move(Point p) {
  Soap_Use->setPosition(p);
  if (!hit(Soap_Mask, p)) return true;
  if (Soap_Mask->opacity() > kMaskComplete) {
    Soap_Applied = true;
    Point_Hand(kHandAtShower);
    Soap_Mask->setOpacity(255);
    return false;
  }
  Soap_Mask->setOpacity(static_cast<uint8_t>(Soap_Mask->opacity() + kRubStep));
  Lather_Sounds();
  if (Soap_Mask->opacity() > kSoapChime) Chime();
  return true;
}

bool SPA_View::Mask_Move(stage::Sprite* mask, stage::Sprite* use, bool& applied, Point p) {
  use->setPosition(p);
  if (!hit(mask, p)) return true;
  if (mask->opacity() > kMaskComplete) {
    mask->setOpacity(255);
    applied = true;
    Chime();
    return false;  // the hand moves when the brush is put down
  }
  for (int k = 1; k <= 7; ++k)
    if (meets(Pimple_Sprite[k], Back_Sprite)) hide(Pimple_Sprite[k]);
  mask->setOpacity(static_cast<uint8_t>(mask->opacity() + kRubStep));
  Lather_Sounds();
  return true;
}

void SPA_View::Soap_Release() {
  Stop_Effects();
  hide(Close_Eye);
  Soap_Use->setPosition(at(kSoapRest));
  hide(Soap_Use);
  show(Soap_Icon);
  Soap_In_Hand = 0;
}

void SPA_View::Green_Release() {
  if (Green_Applied) {
    Point_Hand(kHandAtShower);
  } else {
    // Let go before the mask is complete: the brush can be taken up again, or nothing could be.
    Green_Ready = true;
    Point_Hand(kHandAtGreenBrush);
  }
  hide(Green_Use);
  hide(Close_Eye);
  show(Green_Icon);
  Green_Use->setPosition(at(kGreenRest));
  Green_In_Hand = 0;
}

void SPA_View::Yellow_Release() {
  if (Yellow_Applied) Point_Hand(kHandAtPlate);
  hide(Yellow_Use);
  hide(Close_Eye);
  show(Yellow_Icon);
  Yellow_Use->setPosition(at(kYellowRest));
  Yellow_In_Hand = 0;
}

// --- Cucumber slices ------------------------------------------------------------------------

void SPA_View::Slice_Move(stage::Sprite* slice, int32_t& inHand, Point p) {
  slice->setPosition(p);
  // Either slice fits either eye; the left one is tried first.
  if (meets(slice, Slice_Target_1) && !Left_Slice_Placed) {
    inHand = 2;
    Eye_Slice_1->setOpacity(255);
    slice->setPosition(Park_Point());
    Left_Slice_Placed = true;
  } else if (meets(slice, Slice_Target_2) && !Right_Slice_Placed) {
    inHand = 2;
    Right_Slice_Placed = true;
    Eye_Slice_2->setOpacity(255);
    slice->setPosition(Park_Point());
  }
  if (Left_Slice_Placed && Right_Slice_Placed) {
    Cucumbers_Placed = true;
    Point_Hand(kHandAtShower);
  }
}

void SPA_View::Slice_Release(stage::Sprite* slice, int32_t& inHand, Point rest) {
  slice->setPosition(at(rest));
  inHand = 0;
}

// --- Shower and towel -----------------------------------------------------------------------

void SPA_View::Shower_Move(Point p) {
  Shower_Use->setPosition(p);
  Shower_Tip->setPosition(p + offset(kShowerTipOffset));
  Shower_Spray->setPosition(p + offset(kSprayOffset));
  if (MUSIC == 1 && Shower_Loop_Started == 0) {
    Shower_Loop_Started = 1;
    Play_Loop("Shower.mp3");
  }
  if (!meets(Shower_Tip, Shower_Target)) return;

  // Rinse, on every move that reaches the face: the stage's layer goes, the drops come.
  for (int k = 1; k <= 7; ++k) show(Pimple_Sprite[k]);
  if (Soap_Applied) {
    playEffect("Towel (4).mp3");
    Soap_Mask->runAction(stage::fadeOut(1.0f));
    Face_Dirt->runAction(stage::fadeOut(1.0f));
  }
  if (Green_Applied) {
    playEffect("Towel (4).mp3");
    Green_Mask->runAction(stage::fadeOut(1.0f));
  }
  if (Cucumbers_Placed) {
    playEffect("Towel (4).mp3");
    Eye_Slice_1->runAction(stage::moveTo(1.0f, at(278, -100)));
    Eye_Slice_2->runAction(stage::moveTo(1.0f, at(458, -100)));
    Yellow_Mask->runAction(stage::fadeOut(1.0f));
  }
  Towel_Ready = true;
  for (int k = 1; k <= 7; ++k) Water_Drop[k]->runAction(stage::fadeIn(0.5f));
  for (int k = 1; k <= 7; ++k) Water_Drop[k]->setVisible(true);
  Point_Hand(kHandAtTowel);
}

void SPA_View::Shower_Release() {
  Stop_Effects();
  hide(Close_Eye);
  hide(Shower_Use);
  show(Shower_Icon);
  Shower_Use->setPosition(at(kShowerRest));
  Shower_Spray->setPosition(Park_Point());
  Shower_In_Hand = 0;
}

void SPA_View::Towel_Move(Point p) {
  Towel_Use->setPosition(p);
  Towel_Tip->setPosition(p);
  if (MUSIC == 1 && Towel_Rub_Pending == 1) {
    Towel_Rub_Pending = 0;
    Play_Loop("towel rub.mp3");
  }
  // One drop a move; a dry drop still counts as the one under the towel.
  for (int k = 1; k <= 7; ++k) {
    if (meets(Water_Drop[k], Towel_Tip)) {
      Water_Drop[k]->setVisible(false);
      Drop_Present[k] = 0;
      break;
    }
  }
  for (int k = 1; k <= 7; ++k)
    if (Drop_Present[k] != 0) return;

  // The wash is complete: shine, and open the next stage.
  for (int k = 1; k <= 7; ++k) Drop_Present[k] = 1;
  Towel_Ready = false;
  stage::Ref<stage::ParticleEmitter> shine =
      stage::ParticleEmitter::create("Car_Clean_Shinnig_Particle.plist");
  shine->setName("Shine_Effect");
  shine->setPosition(at(375, 512));
  shine->setScale(sx);
  Shine_Effect = shine.get();
  addChild(shine, 10);
  if (Soap_Applied) {
    Point_Hand(kHandAtGreenBrush);
    Soap_Applied = false;
    Green_Ready = true;
  }
  if (Green_Applied) {
    Point_Hand(kHandAtYellowBrush);
    Green_Applied = false;
    Yellow_Ready = true;
  }
  if (Left_Slice_Placed && Right_Slice_Placed && Yellow_Applied) {
    Point_Hand(kHandAtRemover);
    Cucumbers_Placed = false;
    Yellow_Applied = false;
    Remover_Ready = true;
  }
}

void SPA_View::Towel_Release() {
  Towel_In_Hand = 0;
  Stop_Effects();
  hide(Towel_Use);
  hide(Close_Eye);
  show(Towel_Icon);
  Towel_Use->setPosition(at(kTowelRest));
}

// --- Pimple remover and eyebrow cutter ------------------------------------------------------

void SPA_View::Remover_Move(Point p) {
  Remover_Use->setPosition(p);
  Remover_Tip->setPosition(p + offset(kRemoverTipOffset));
  // Only the first pimple under the tip counts, even while it is still fading.
  for (int k = 1; k <= 7; ++k) {
    if (!meets(Pimple_Sprite[k], Remover_Tip)) continue;
    if (Pimple_Sprite[k]->opacity() == 255) {
      playEffect("Pimple Burst.mp3");
      Pimple_Present[k] = 0;
      Pimple_Sprite[k]->runAction(stage::fadeOut(1.0f));
    }
    break;
  }
}

void SPA_View::Remover_Release() {
  Remover_In_Hand = 0;
  bool allGone = true;
  for (int k = 1; k <= 7; ++k) allGone = allGone && Pimple_Present[k] == 0;
  if (allGone) {
    Point_Hand(kHandAtCutter);
    Cutter_Ready = true;
  }
  show(Remover_Icon);
  hide(Remover_Use);
  Remover_Use->setPosition(at(kRemoverRest));
}

void SPA_View::Cutter_Move(Point p) {
  Cutter_Use->setPosition(p);
  Cutter_Tip->setPosition(p + offset(kCutterTipOffset));
  stage::Sprite* hairs[10] = {Eyebro_Left[1],  Eyebro_Left[2],  Eyebro_Left[3],  Eyebro_Left[4],
                              Eyebro_Left[5],  Eyebro_Right[1], Eyebro_Right[2], Eyebro_Right[3],
                              Eyebro_Right[4], Eyebro_Right[5]};
  for (stage::Sprite* hair : hairs) {
    if (!meets(hair, Cutter_Tip)) continue;
    playEffect("Twizzer.mp3");
    eye_bro_cutter_Animation();
    // Nothing records a plucked hair: it just falls nearly a screen height.
    hair->runAction(stage::sequence({stage::moveBy(3.0f, {0, 10 - visibleSize.height})}));
    break;
  }
}

void SPA_View::Cutter_Release() {
  Cutter_In_Hand = 0;
  show(Cutter_Icon);
  hide(Cutter_Use);
  Cutter_Use->setPosition(at(kCutterRest));
}

void SPA_View::eye_bro_cutter_Animation() {
  Cutter_Use->runAction(stage::animateFrames(
      {"SPA_Use_Cutter_2.png", "SPA_Use_Cutter_1.png", "SPA_Use_Cutter_2.png", "SPA_Use_Cutter_1.png"},
      0.2f));
}
