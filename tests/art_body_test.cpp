// The wardrobe girl's body under what she wears: her forearms and hands stay in sight over
// every dress (the dresses are drawn over her, a fixed order), on the home screen too, and the
// balloon dress is a bubble skirt under a fitted bodice rather than a ball from the chest; the
// dresses widened with her keep the outline's weight, and her towel is as full as her hair on
// every screen. And the home screen's wall decoration keeps off its floor line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/texture_cache.h"
#include "tests/support/pictures.h"

namespace {

using salon_test::picture;

std::string dress(int n) { return "Dress_Use_" + std::to_string(n) + ".png"; }

// Straight colour, from premultiplied pixels laid one over another (the first at the bottom).
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // a in 0..1
};

Rgba layered(const std::vector<const stage::DecodedPicture*>& layers, int x, int y) {
  Rgba out;  // premultiplied while compositing
  for (auto* t : layers) {
    if (x < 0 || y < 0 || x >= t->width || y >= t->height) continue;
    const uint8_t* p = t->pixelAt(x, y);
    double a = p[3] / 255.0;
    out.r = p[0] + out.r * (1 - a);
    out.g = p[1] + out.g * (1 - a);
    out.b = p[2] + out.b * (1 - a);
    out.a = a + out.a * (1 - a);
  }
  if (out.a > 0) out.r /= out.a, out.g /= out.a, out.b /= out.a;
  return out;
}

// Her skin (blue well below green, no dress or outline colour comes near).
bool isSkin(Rgba c) {
  return c.a > 0.94 && c.r > 225 && c.g > 170 && c.g < 232 && c.b > 140 && c.b < 215 && c.g - c.b > 12;
}

// The girl's skin pixels of the bare wardrobe girl (drawn with y down on the full canvas)
// in a band of rows, beside her body (her legs and torso are left out), and whose whole
// neighbourhood is skin, so a point moved a pixel by rounding stays on her.
struct Spot {
  int x, y;
};

std::vector<Spot> skinBesideHer(int fromY, int toY) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  std::vector<const stage::DecodedPicture*> bare{&body};
  std::vector<Spot> out;
  for (int y = fromY; y <= toY; ++y)
    for (int x = 200; x < 640; ++x) {
      if (x > 370 && x < 468) continue;
      bool inside = true;
      for (int dy = -2; dy <= 2 && inside; ++dy)
        for (int dx = -2; dx <= 2 && inside; ++dx) inside = isSkin(layered(bare, x + dx, y + dy));
      if (inside) out.push_back({x, y});
    }
  return out;
}

// Share of `spots` that are still her skin with `over` drawn on top of the bare girl.
double stillSkin(const std::vector<Spot>& spots, const stage::DecodedPicture& over) {
  std::vector<const stage::DecodedPicture*> layers{&picture("Dressup_Character.png"), &over};
  int seen = 0;
  for (auto& s : spots) seen += isSkin(layered(layers, s.x, s.y));
  return spots.empty() ? 0 : static_cast<double>(seen) / spots.size();
}

// Hands from the wrist down, and the forearms between the bodice and the wrist.
const int kHandsFrom = 516, kHandsTo = 580, kForearmsFrom = 420;
// The sweater dress (9) dresses her arms in its sleeves; its cuffs end above her hands.
const int kLongSleeves = 9;

TEST(WardrobeBody, HandsAndForearmsShowOverEveryDress) {
  std::vector<Spot> hands = skinBesideHer(kHandsFrom, kHandsTo);
  std::vector<Spot> forearms = skinBesideHer(kForearmsFrom, kHandsFrom - 1);
  // Two hands' worth on the bare girl, on both sides of her.
  ASSERT_GT(hands.size(), 800u);
  ASSERT_TRUE(std::any_of(hands.begin(), hands.end(), [](Spot s) { return s.x < 370; }));
  ASSERT_TRUE(std::any_of(hands.begin(), hands.end(), [](Spot s) { return s.x > 468; }));
  ASSERT_GT(forearms.size(), 1000u);
  for (int n = 1; n <= 10; ++n) {
    const stage::DecodedPicture& worn = picture(dress(n));
    for (bool left : {true, false}) {
      std::vector<Spot> side;
      for (auto& s : hands)
        if ((s.x < 415) == left) side.push_back(s);
      EXPECT_GT(stillSkin(side, worn), 0.97) << dress(n) << " hides her " << (left ? "left" : "right") << " hand";
    }
    if (n != kLongSleeves) {
      EXPECT_GT(stillSkin(forearms, worn), 0.97) << dress(n) << " hides her forearms";
    }
  }
}

// Where a skirt meets a forearm drawn over it, the skirt either stops inside the arm or carries
// on well beyond it: a thin strip of skirt peeping out past the arm's outer edge reads as the
// skirt's hem running over her forearm (the tutu's did, for over 30 rows on each side).
TEST(WardrobeBody, NoSkirtPeepsOutAsAStripBesideAForearm) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  for (int n = 1; n <= 10; ++n) {
    if (n == kLongSleeves) continue;
    const stage::DecodedPicture& worn = picture(dress(n));
    for (int side : {-1, 1}) {
      int stretch = 0, longest = 0;  // rows in a row with a strip
      for (int y = kForearmsFrom; y < kHandsFrom; ++y) {
        // The arm's outer edge on this row: the outermost pixel of the bare girl.
        int edge = side > 0 ? body.width - 1 : 0;
        while (edge >= 0 && edge < body.width && body.pixelAt(edge, y)[3] < 128) edge -= side;
        ASSERT_TRUE(edge >= 0 && edge < body.width) << "no arm on row " << y;
        int run = 0;
        for (int x = edge + side; x >= 0 && x < worn.width && worn.pixelAt(x, y)[3] > 128; x += side) ++run;
        stretch = run > 0 && run < 16 ? stretch + 1 : 0;
        longest = std::max(longest, stretch);
      }
      // A hem crossing the arm's edge makes a short run for a few rows; a strip runs on.
      EXPECT_LE(longest, 12) << dress(n) << " peeps out past her " << (side < 0 ? "left" : "right")
                             << " forearm for " << longest << " rows";
    }
  }
}

// Opaque rows of a picture over her head's columns (x 300 … 530): the first one, or the last.
int firstRow(const stage::DecodedPicture& t) {
  for (int y = 0; y < t.height; ++y)
    for (int x = 300; x < 530; ++x)
      if (t.pixelAt(x, y)[3] > 128) return y;
  return t.height;
}
int lastRow(const stage::DecodedPicture& t) {
  for (int y = t.height - 1; y >= 0; --y)
    for (int x = 300; x < 530; ++x)
      if (t.pixelAt(x, y)[3] > 128) return y;
  return -1;
}

// A shop game's girl: a big head, about a quarter of her height, made of the hair around the
// same face (the features have fixed places): from the top of her hair to her chin (y 278)
// against the top of her hair to her soles. The hair was drawn close to her skull (0.22).
TEST(WardrobeBody, HerHeadIsNearlyAQuarterOfHerHeight) {
  const int chin = 278;
  int soles = lastRow(picture("Dressup_Character.png"));
  ASSERT_GT(soles, 900);
  std::vector<double> ratios;
  for (int n = 1; n <= 10; ++n) {
    std::string hair = "Hair_Use_" + std::to_string(n) + ".png";
    int top = std::min(firstRow(picture(hair)), firstRow(picture("Dressup_Character.png")));
    double ratio = static_cast<double>(chin - top) / (soles - top);
    EXPECT_GT(ratio, 0.225) << hair << " leaves her head small: " << ratio;
    ratios.push_back(ratio);
  }
  std::sort(ratios.begin(), ratios.end());
  EXPECT_GT(ratios[5], 0.232) << "the middle hairstyle's head is " << ratios[5] << " of her height";
}

// Her hands are mittens a size up from her slim wrists, not discs the width of the arm: the
// widest row of each hand against the forearm just above the wrist (y 505).
TEST(WardrobeBody, HerHandsAreChubbyMittens) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  auto width = [&](int y, int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
      if (body.pixelAt(x, y)[3] > 128) {
        if (first < 0) first = x;
        last = x;
      }
    return first < 0 ? 0 : last - first + 1;
  };
  for (auto [from, to] : {std::pair{230, 340}, std::pair{490, 600}}) {
    int forearm = width(505, from, to), hand = 0;
    for (int y = 520; y < 585; ++y) hand = std::max(hand, width(y, from, to));
    ASSERT_GT(forearm, 20) << "no forearm at x " << from << " … " << to;
    EXPECT_GT(static_cast<double>(hand) / forearm, 1.4) << "hand " << hand << " px, forearm " << forearm;
  }
}

// Her torso is no stick: between the armpits and the hips (y 380 … 460, where her arms hang
// clear of it) the bare girl is at least 80 px across at the narrowest (the paper doll's
// was 74), and every dress widens with her: none leaves her torso showing beside its bodice.
TEST(WardrobeBody, HerTorsoIsNotAStick) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  int narrowest = 1 << 20;
  std::map<int, std::pair<int, int>> torso;  // row: first and last pixel
  for (int y = 380; y <= 460; ++y) {
    int left = 416, right = 416;
    while (left > 0 && body.pixelAt(left - 1, y)[3] > 128) --left;
    while (right < body.width - 1 && body.pixelAt(right + 1, y)[3] > 128) ++right;
    ASSERT_LT(right - left, 140) << "her arms touch her torso on row " << y;
    narrowest = std::min(narrowest, right - left + 1);
    torso[y] = {left, right};
  }
  EXPECT_GE(narrowest, 80);
  for (int n = 1; n <= 10; ++n) {
    const stage::DecodedPicture& worn = picture(dress(n));
    int bare = 0;
    for (auto& [y, span] : torso)  // inside her outline, which may show under the dress's own
      for (int x = span.first + 3; x <= span.second - 3; ++x) bare += worn.pixelAt(x, y)[3] < 200;
    EXPECT_EQ(bare, 0) << dress(n) << " leaves " << bare << " pixels of her torso bare";
  }
}

// The home screen's girl is the wardrobe girl in dress 1, drawn smaller: her viewBox
// (-24 -25 594 990, menus/girl.svg) on a 360 x 600 picture.
TEST(WardrobeBody, TheHomeGirlShowsBothHands) {
  const stage::DecodedPicture& home = picture("Main_Character.png");
  ASSERT_EQ(home.width, 360);
  ASSERT_EQ(home.height, 600);
  std::vector<const stage::DecodedPicture*> layers{&home};
  std::vector<Spot> hands = skinBesideHer(kHandsFrom, kHandsTo);
  ASSERT_FALSE(hands.empty());
  int left = 0, leftSeen = 0, right = 0, rightSeen = 0;
  for (auto& s : hands) {
    int x = static_cast<int>((s.x + 24) * 360.0 / 594), y = static_cast<int>((s.y + 25) * 600.0 / 990);
    bool skin = isSkin(layered(layers, x, y));
    if (s.x < 415) {
      ++left, leftSeen += skin;
    } else {
      ++right, rightSeen += skin;
    }
  }
  ASSERT_GT(left, 0);
  ASSERT_GT(right, 0);
  EXPECT_GT(static_cast<double>(leftSeen) / left, 0.9) << "her left hand is hidden";
  EXPECT_GT(static_cast<double>(rightSeen) / right, 0.9) << "her right hand is hidden";
}

// Span of a dress's opaque part along one row, where her own arms (drawn over the skirt) are
// not: she stands between x 372 and 462, and the bare girl beside that is arms and hands.
int widthAt(const stage::DecodedPicture& t, int y) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  int first = -1, last = -1;
  for (int x = 0; x < t.width; ++x) {
    bool arm = (x < 372 || x > 462) && body.pixelAt(x, y)[3] > 0;
    if (t.pixelAt(x, y)[3] > 128 && !arm) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// Fitted down to her hips (as wide as her waist, about 80 px), then a round bubble below
// them, wide and closed in again at the hem.
TEST(WardrobeBody, TheBalloonDressIsABubbleSkirtUnderAFittedBodice) {
  const stage::DecodedPicture& balloon = picture(dress(8));
  for (int y : {330, 370, 410})
    EXPECT_LT(widthAt(balloon, y), 100) << "wider than her at y " << y;
  int widest = 0, widestY = 0, hem = 0;
  for (int y = 420; y < 700; ++y) {
    if (int w = widthAt(balloon, y); w > widest) widest = w, widestY = y;
    if (balloon.pixelAt(416, y)[3] > 128) hem = y;
  }
  EXPECT_GT(widest, 180);
  EXPECT_GT(widestY, 450) << "the bubble is widest at y " << widestY;
  EXPECT_LT(widthAt(balloon, hem - 8), widest * 0.8) << "no tucked hem at y " << hem;
}

// The floor line of the home screen runs at y 770 (drawn from the top); the floating lilac
// dots belong to the wall and none of them may sit across it.
TEST(HomeScreen, NoFloatingDotSitsOnTheFloorLine) {
  const stage::DecodedPicture& bg = picture("Main_BG.png");
  ASSERT_EQ(bg.height, 1024);
  int lilac = 0;
  for (int y = 750; y <= 790; ++y)
    for (int x = 0; x < bg.width; ++x) {
      const uint8_t* p = bg.pixelAt(x, y);
      if (p[3] > 200 && p[2] > p[0] + 5 && p[0] > p[1] + 25) ++lilac;
    }
  EXPECT_EQ(lilac, 0) << lilac << " lilac pixels by the floor line";
}

}  // namespace

// How wide the plum outline is where a shape's edge crosses row y, seen from the outside
// (side -1: its left edge, +1: its right edge): each pixel from the first opaque one inwards
// counts for how much of it is outline rather than the fill just inside.
double outlineWidth(const stage::DecodedPicture& t, int y, int side) {
  int x0 = side < 0 ? 0 : t.width - 1;
  while (x0 >= 0 && x0 < t.width && t.pixelAt(x0, y)[3] < 8) x0 -= side;
  if (x0 < 0 || x0 >= t.width) return 0;
  auto lum = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
  const uint8_t* in = t.pixelAt(x0 - 14 * side, y);
  if (in[3] < 250) return 0;
  double fill = lum(in[0], in[1], in[2]), plum = lum(0x5B, 0x2A, 0x4A), width = 0;
  if (fill - plum < 40) return 0;  // no light fill inside to tell the line from
  for (int k = 0; k < 12; ++k) {
    const uint8_t* p = t.pixelAt(x0 - k * side, y);
    double a = p[3] / 255.0;  // over the fill, as the pixels beyond the edge would be
    double seen = lum(p[0], p[1], p[2]) + fill * (1 - a);
    width += std::clamp((fill - seen) / (fill - plum), 0.0, 1.0);
  }
  return width;
}

double medianOutline(const stage::DecodedPicture& t, int fromY, int toY, int side) {
  std::vector<double> w;
  for (int y = fromY; y <= toY; ++y)
    if (double v = outlineWidth(t, y, side); v > 0) w.push_back(v);
  if (w.empty()) return 0;
  std::sort(w.begin(), w.end());
  return w[w.size() / 2];
}

// The dresses widened with her torso keep the house outline (5 px, as every worn item's) on
// their sides too: a shape stretched sideways has its vertical lines drawn a tenth heavier.
// The bare girl's legs, measured the same way, show what a 4 px line reads as.
TEST(WardrobeBody, WidenedDressesKeepTheOutlineWeight) {
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  double legs = (medianOutline(body, 600, 700, -1) + medianOutline(body, 600, 700, 1)) / 2;
  EXPECT_NEAR(legs, 4.0, 0.4);
  for (int n = 1; n <= 10; ++n) {
    if (n == kLongSleeves) continue;  // its sleeves hang beside the bodice
    for (int side : {-1, 1}) {
      double w = medianOutline(picture(dress(n)), 360, 392, side);
      EXPECT_NEAR(w, 5.0, 0.2) << dress(n) << "'s " << (side < 0 ? "left" : "right")
                               << " side is outlined " << w << " px wide";
    }
  }
}

// Widest opaque span of a picture over rows fromY … toY (drawn from the top).
int widestSpan(const stage::DecodedPicture& t, int fromY, int toY) {
  int widest = 0;
  for (int y = std::max(fromY, 0); y <= std::min(toY, t.height - 1); ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < t.width; ++x)
      if (t.pixelAt(x, y)[3] > 128) {
        if (first < 0) first = x;
        last = x;
      }
    widest = std::max(widest, first < 0 ? 0 : last - first + 1);
  }
  return widest;
}

// One girl on every screen: the towel she wears in the spa, in the studio and in the wardrobe
// (before a hairstyle is chosen) is wrapped round the same fuller hair as her wardrobe looks,
// so against her head (the span of her ears, on each screen's own picture of her) it is as
// wide everywhere, and near the middle hairstyle's width. The towel of the closer hair was
// barely as wide as her ears.
TEST(WardrobeBody, HerTowelIsAsFullAsHerHairOnEveryScreen) {
  struct Screen {
    const char* girl;
    const char* towel;
    int originY, scaleTimes10;  // her head's origin on the canvas (from the top), its size
  };
  const Screen screens[] = {{"MakeUp_Character.png", "MakeUp_Towel.png", 443, 10},
                            {"SPA_Character.png", "SPA_Towel.png", 555, 10},
                            {"Dressup_Character.png", "Dressup_Towel.png", 196, 4}};
  auto rows = [](const Screen& s, int from, int to) {
    return std::pair{s.originY + from * s.scaleTimes10 / 10, s.originY + to * s.scaleTimes10 / 10};
  };
  std::vector<double> towels;
  for (const Screen& s : screens) {
    auto [earsFrom, earsTo] = rows(s, 20, 60);
    auto [headFrom, headTo] = rows(s, -360, 60);
    double ears = widestSpan(picture(s.girl), earsFrom, earsTo);
    ASSERT_GT(ears, 100 * s.scaleTimes10 / 10.0) << s.girl;
    towels.push_back(widestSpan(picture(s.towel), headFrom, headTo) / ears);
  }
  for (size_t k = 0; k < towels.size(); ++k) {
    EXPECT_GT(towels[k], 1.1) << screens[k].towel << " is " << towels[k] << " of her ears' span";
    EXPECT_NEAR(towels[k], towels[2], 0.03) << screens[k].towel << " against the wardrobe's";
  }
  std::vector<double> hairs;
  auto [headFrom, headTo] = rows(screens[2], -360, 60);
  double ears = widestSpan(picture("Dressup_Character.png"), rows(screens[2], 20, 60).first,
                           rows(screens[2], 20, 60).second);
  for (int n = 1; n <= 10; ++n)
    hairs.push_back(widestSpan(picture("Hair_Use_" + std::to_string(n) + ".png"), headFrom, headTo) / ears);
  std::sort(hairs.begin(), hairs.end());
  // A towel wraps her hair snugly, so it is a little narrower than loose hair, not a size less.
  EXPECT_GT(towels[2] / hairs[5], 0.8) << "the towel is " << towels[2] << " of her ears' span, the middle hairstyle "
                                       << hairs[5];
}
