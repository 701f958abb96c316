// SPA_View: the spa parlour. The girl's face in the middle, a tool panel on each side, and a
// pulsing hand that points at the next tool. The course runs soap lather, rinse and towel,
// green mask, rinse and towel, yellow mask with cucumber slices, rinse and towel, pimple
// remover, eyebrow cutter.
//
// Tools are picked up in the touch-began handler, only when the stage flags allow it; the
// tool in hand follows the finger in the touch-moved handler and acts on the face through an
// invisible probe; the touch-ended handler puts it back on its panel.
// spa_view.cpp: the layout, the hand, pick-up and the dispatch of moves and releases.
// spa_tools.cpp: what each tool does on the face.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/particles.h"
#include "screens/frame/screen.h"

class SPA_View : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<SPA_View> create();
  ~SPA_View() override;

  bool init() override;
  // Leaving: the loops this screen started stop with it (a tool may still be in hand).
  void onExit() override;
  bool onTouchBegan(stage::Touch* touch) override;
  void onTouchMoved(stage::Touch* touch) override;
  void onTouchEnded(stage::Touch* touch) override;
  void onTouchCancelled(stage::Touch* touch) override;

  // Puts the hand at canvas point (X, Y), turned by `rotation` degrees (180 points left,
  // 0 points right), and starts another pulse on it.
  void Point_Hand(float X, float Y, float rotation);
  // Stops the hand and moves it off the canvas.
  void Park_Hand();
  // The cutter snips twice (four frames of 0.2 s), ending on its resting picture.
  void eye_bro_cutter_Animation();

 private:
  using Point = stage::Vec2;

  // Where the hand points, on the design canvas, and its turn (180 points left, 0 right).
  struct HandTarget {
    float x, y, rotation;
  };
  static constexpr HandTarget kHandAtSoap{164, 713, 180};
  static constexpr HandTarget kHandAtShower{590, 157, 0};
  static constexpr HandTarget kHandAtTowel{159, 123, 180};
  static constexpr HandTarget kHandAtGreenBrush{150, 553, 180};
  static constexpr HandTarget kHandAtYellowBrush{144, 338, 180};
  static constexpr HandTarget kHandAtPlate{588, 329, 0};
  static constexpr HandTarget kHandAtRemover{580, 701, 0};
  static constexpr HandTarget kHandAtCutter{570, 520, 0};
  void Point_Hand(const HandTarget& target) { Point_Hand(target.x, target.y, target.rotation); }

  // Where each tool rests on its panel (design canvas): laid out there, put back there.
  static constexpr Point kSoapRest{62, 712};
  static constexpr Point kGreenRest{69, 547};
  static constexpr Point kYellowRest{77, 361};
  static constexpr Point kTowelRest{71, 108};
  static constexpr Point kRemoverRest{669, 699};
  static constexpr Point kCutterRest{679, 521};
  static constexpr Point kShowerRest{671, 137};
  static constexpr Point kSlice1Rest{713, 325};
  static constexpr Point kSlice2Rest{661, 325};
  stage::Vec2 at(Point canvas) const { return Screen::at(canvas.x, canvas.y); }
  // A design-canvas offset in screen units.
  Point offset(Point canvas) const { return {sx * canvas.x, sy * canvas.y}; }
  using Screen::at;

  void buildLayout();
  // A numbered family, k = 1..N: places[k] is canvas[k - 1] in screen units, and sprites[k],
  // named name[k] and showing `pictures` numbered k, stands there at z 10.
  template <size_t N, size_t P, size_t S>
  void addFamily(const char* name, const char* pictures, const Point (&canvas)[N],
                 Point (&places)[P], stage::Sprite* (&sprites)[S]);
  // A new invisible probe named `member` at canvas point (X, Y), scaled `f` of full size.
  stage::Sprite* makeProbe(const char* member, float X, float Y, float f);
  // Where the slices and the spray are parked: beyond the visible area, whatever its size.
  Point Park_Point() const;
  void Hand_Pulse();
  // A lather sound for a rubbing move: the loop, then one short bubble, then silence.
  void Lather_Sounds();
  void Chime();
  // A looping effect (lather, shower, towel rub): played, and remembered until stopped.
  void Play_Loop(const char* file);
  // Every effect stopped, as a release does; the loops are over.
  void Stop_Effects();

  // Tool handling. The move handlers return false when the move must not be logged.
  bool Soap_Move(Point p);
  bool Mask_Move(stage::Sprite* mask, stage::Sprite* use, bool& applied, Point p);
  void Slice_Move(stage::Sprite* slice, int32_t& inHand, Point p);
  void Shower_Move(Point p);
  void Towel_Move(Point p);
  void Remover_Move(Point p);
  void Cutter_Move(Point p);
  void Soap_Release();
  void Green_Release();
  void Yellow_Release();
  void Towel_Release();
  void Remover_Release();
  void Cutter_Release();
  void Shower_Release();
  void Slice_Release(stage::Sprite* slice, int32_t& inHand, Point rest);

  // Layout.
  stage::Sprite* Spa_Background = nullptr;
  stage::Sprite* Menu_Button = nullptr;
  stage::Sprite* Next_Button = nullptr;
  stage::Sprite* Character_Sprite = nullptr;
  stage::Sprite* White_Eye = nullptr;
  stage::Sprite* Eye_Ball = nullptr;
  stage::Sprite* Close_Eye = nullptr;
  stage::Sprite* Eye_Brow = nullptr;
  stage::Sprite* Lips_Sprite = nullptr;
  stage::Sprite* Face_Dirt = nullptr;
  stage::Sprite* Soap_Mask = nullptr;
  stage::Sprite* Green_Mask = nullptr;
  stage::Sprite* Yellow_Mask = nullptr;
  stage::Sprite* Towel_Layer = nullptr;
  stage::Sprite* Left_Panel = nullptr;
  stage::Sprite* Soap_Icon = nullptr;
  stage::Sprite* Soap_Use = nullptr;
  stage::Sprite* Green_Icon = nullptr;
  stage::Sprite* Green_Use = nullptr;
  stage::Sprite* Yellow_Icon = nullptr;
  stage::Sprite* Yellow_Use = nullptr;
  stage::Sprite* Towel_Icon = nullptr;
  stage::Sprite* Towel_Use = nullptr;
  stage::Sprite* Right_Panel = nullptr;
  stage::Sprite* Remover_Icon = nullptr;
  stage::Sprite* Remover_Use = nullptr;
  stage::Sprite* Cutter_Icon = nullptr;
  stage::Sprite* Cutter_Use = nullptr;
  stage::Sprite* Plate_Icon = nullptr;
  stage::Sprite* Slice_1 = nullptr;
  stage::Sprite* Slice_2 = nullptr;
  stage::Sprite* Eye_Slice_1 = nullptr;
  stage::Sprite* Eye_Slice_2 = nullptr;
  stage::Sprite* Slice_Target_1 = nullptr;
  stage::Sprite* Slice_Target_2 = nullptr;
  stage::Sprite* Shower_Icon = nullptr;
  stage::Sprite* Shower_Use = nullptr;
  stage::Sprite* Hand_Indicator = nullptr;
  stage::Sprite* Back_Sprite = nullptr;

  // The numbered families; index 0 is not used. Positions are in screen units.
  stage::Sprite* Pimple_Sprite[8] = {};
  stage::Sprite* Water_Drop[8] = {};
  stage::Sprite* Eyebro_Left[6] = {};
  stage::Sprite* Eyebro_Right[6] = {};
  Point Pimple_Pos[50];
  Point Drop_Pos[50];
  Point Eyebro_Left_Pos[50];
  Point Eyebro_Right_Pos[50];

  stage::ParticleEmitter* Shower_Spray = nullptr;
  stage::ParticleEmitter* Shine_Effect = nullptr;

  // Probes, made at pick-up; each refers to the newest one.
  stage::Sprite* Shower_Tip = nullptr;
  stage::Sprite* Shower_Target = nullptr;
  stage::Sprite* Towel_Tip = nullptr;
  stage::Sprite* Remover_Tip = nullptr;
  stage::Sprite* Cutter_Tip = nullptr;

  // In hand: 0 no, 1 follows the finger, 2 (slices only) lies on an eye.
  int32_t Soap_In_Hand = 0;
  int32_t Green_In_Hand = 0;
  int32_t Yellow_In_Hand = 0;
  int32_t Towel_In_Hand = 0;
  int32_t Remover_In_Hand = 0;
  int32_t Cutter_In_Hand = 0;
  int32_t Shower_In_Hand = 0;
  int32_t Slice1_In_Hand = 0;
  int32_t Slice2_In_Hand = 0;

  // Stage flags.
  bool Soap_Applied = false;
  bool Green_Ready = false;
  bool Green_Applied = false;
  bool Yellow_Ready = false;
  bool Yellow_Applied = false;
  bool Left_Slice_Placed = false;
  bool Right_Slice_Placed = false;
  bool Cucumbers_Placed = false;
  bool Towel_Ready = false;
  bool Remover_Ready = false;
  bool Cutter_Ready = false;

  // 1 while drop k of the current wash is wet / pimple k is still there.
  int32_t Drop_Present[8] = {};
  int32_t Pimple_Present[8] = {};

  // Sounds that play once a visit; never reset.
  int32_t Soap_Loop_Started = 0;
  int32_t Soap2_Played = 0;
  int32_t Towel_Rub_Pending = 0;
  int32_t Shower_Loop_Started = 0;
  int32_t Chime_Played = 0;

  // A loop played since effects were last stopped.
  bool Loop_Playing = false;
};
