// The girl's face as a child sees it: every makeup choice laid on her bare face in the studio
// (and the wardrobe's copies) must read at a glance, where it belongs. Eyeshadow washes the
// lid, lips are full enough for every colour to change her face, blush sits high on the
// cheeks, the first lens and brow are her own (the wardrobe starts on them), closed lids hide
// the open eye, the sunglasses stay see-through (her eyes are drawn over them), and no two
// options of one kind are so alike in colour that a child sees the same thing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/texture_cache.h"
#include "tests/support/pictures.h"

namespace {

using salon_test::alphaAt;
using salon_test::Canvas;
using salon_test::numbered;
using salon_test::picture;
using salon_test::Point;

// CIE L*a*b* of a straight sRGB colour: distances in it follow what the eye tells apart (a
// pale yellow on her skin is close, however far its blue channel is).
struct Lab {
  double l, a, b;
};

Lab lab(double r, double g, double b) {
  auto linear = [](double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  double R = linear(r), G = linear(g), B = linear(b);
  double x = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
  double y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
  double z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double deltaE(Lab p, Lab q) { return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b); }

// CIE L*a*b* of the canvas at a point.
Lab labAt(const Canvas& c, Point p) {
  const double* d = c.at(p);
  return lab(d[0], d[1], d[2]);
}

// Pixels that changed by more than a glance can miss, and where they are.
struct Change {
  int pixels = 0;
  double cx = 0, cy = 0;  // their centroid, canvas (y up)
};

Change changeBetween(const Canvas& before, const Canvas& after, double fromX = 0, double toX = 768) {
  Change c;
  for (int y = 0; y < 1024; ++y)
    for (int x = static_cast<int>(fromX); x < static_cast<int>(toX); ++x) {
      Point p{static_cast<double>(x), 1024.0 - y};
      if (deltaE(labAt(before, p), labAt(after, p)) < 20) continue;
      ++c.pixels;
      c.cx += p.x;
      c.cy += p.y;
    }
  if (c.pixels) {
    c.cx /= c.pixels;
    c.cy /= c.pixels;
  }
  return c;
}

// The studio: the girl at (383, 497), her head origin at canvas (389, 566), one canvas pixel a
// unit of her head; the overlays at the places the studio puts them.
const Point kGirl{383, 497};

const Canvas& bareStudioFace() {
  static Canvas c = [] {
    Canvas canvas;
    for (auto name : {"MakeUp_Character.png", "MakeUp_Lips.png", "MakeUp_White_Eye.png",
                      "MakeUp_DefultEyeBrow.png", "MakeUp_DefultEyeBall.png", "MakeUp_Towel.png"})
      canvas.paint(picture(name), kGirl);
    return canvas;
  }();
  return c;
}

Canvas studioWith(const std::string& overlay, Point at) {
  Canvas c = bareStudioFace();
  c.paint(picture(overlay), at);
  return c;
}

// The wardrobe: every layer a full canvas at the centre; her head origin at (415, 196) from the
// top, at 0.4 of the studio's size.
const Point kCentre{384, 512};

const Canvas& bareWardrobeFace() {
  static Canvas c = [] {
    Canvas canvas;
    for (auto name : {"Dressup_Character.png", "Dressup_Towel.png", "Dress_Eyeball_1.png",
                      "Dress_Eyebro_1.png"})
      canvas.paint(picture(name), kCentre);
    return canvas;
  }();
  return c;
}

// Eyeshadow is a wash on the lid: over each eye, between the top of her lash line and the foot
// of her brow, nearly every pixel takes the colour, and plainly so (options 2, 5, 6 and 10 were
// pale pinks, yellows and greys that her skin swallowed).
TEST(Face, EyeshadowWashesTheLidsInAColourThatReads) {
  const stage::DecodedPicture& whites = picture("MakeUp_White_Eye.png");
  const stage::DecodedPicture& lashes = picture("MakeUp_DefultEyeBall.png");
  const stage::DecodedPicture& brows = picture("MakeUp_DefultEyeBrow.png");
  // The lid, column by column over the middle of each eye: from the first pixel above the eye
  // and its lash line up to the last below the brow.
  std::vector<Point> lid;
  for (double eyeX : {389.0 - 88, 389.0 + 88})
    for (double x = eyeX - 20; x <= eyeX + 20; x += 1) {
      double y = 566;
      while (y < 640 && (alphaAt(whites, kGirl, {x, y}) > 0 || alphaAt(lashes, kGirl, {x, y}) > 0)) ++y;
      for (; y < 660 && alphaAt(brows, kGirl, {x, y}) < 64; ++y) lid.push_back({x, y});
    }
  ASSERT_GT(lid.size(), 40u * 10) << "no lid found between her lashes and brows";
  for (int n = 1; n <= 10; ++n) {
    std::string name = numbered("MakeUp_Use_EyeShadow_%d.png", n);
    Canvas after = studioWith(name, {391, 576});
    int coloured = 0;
    double sum = 0;
    for (auto& p : lid) {
      double d = deltaE(labAt(bareStudioFace(), p), labAt(after, p));
      sum += d;
      if (d >= 20) ++coloured;
    }
    double share = static_cast<double>(coloured) / lid.size(), mean = sum / lid.size();
    EXPECT_GT(share, 0.85) << name << " leaves " << (1 - share) * 100 << " % of her lids bare";
    EXPECT_GT(mean, 40) << name << " is too close to her skin on the lids";
  }
}

// Lips are full enough that every lipstick changes her face plainly, in the studio and at the
// wardrobe's size.
TEST(Face, EveryLipstickChangesHerMouthPlainly) {
  for (int n = 1; n <= 10; ++n) {
    std::string studio = numbered("MakeUp_Use_Lips_%d.png", n);
    Change c = changeBetween(bareStudioFace(), studioWith(studio, {396, 411}));
    EXPECT_GT(c.pixels, 1800) << studio;
    std::string wardrobe = numbered("Dress_Lips_%d.png", n);
    Canvas after = bareWardrobeFace();
    after.paint(picture(wardrobe), kCentre);
    EXPECT_GT(changeBetween(bareWardrobeFace(), after).pixels, 280) << wardrobe;
  }
}

// Blush lands on the cheeks, high and to the sides: each cheek's colour is centred between the
// bottom of her eyes (head y 25) and her nose (y 100), not beside her mouth (y 153).
TEST(Face, BlushSitsHighOnHerCheeks) {
  for (int n = 1; n <= 10; ++n) {
    std::string studio = numbered("MakeUp_Use_Bluse_%d.png", n);
    Canvas after = studioWith(studio, {397, 440});
    std::string wardrobe = numbered("Dress_Blush_%d.png", n);
    Canvas dressed = bareWardrobeFace();
    dressed.paint(picture(wardrobe), kCentre);
    for (int side = -1; side <= 1; side += 2) {
      Change c = side < 0 ? changeBetween(bareStudioFace(), after, 200, 389)
                          : changeBetween(bareStudioFace(), after, 389, 600);
      ASSERT_GT(c.pixels, 1000) << studio << " on side " << side;
      double headY = 566 - c.cy;
      EXPECT_GT(headY, 40) << studio << " is on her eye";
      EXPECT_LT(headY, 100) << studio << " is by her mouth, at head y " << headY;
      EXPECT_GT(std::fabs(c.cx - 389), 70) << studio << " is on her nose";
      Change w = side < 0 ? changeBetween(bareWardrobeFace(), dressed, 300, 415)
                          : changeBetween(bareWardrobeFace(), dressed, 415, 530);
      ASSERT_GT(w.pixels, 150) << wardrobe << " on side " << side;
      double wardrobeHeadY = ((1024 - w.cy) - 196) / 0.4;
      EXPECT_GT(wardrobeHeadY, 40) << wardrobe;
      EXPECT_LT(wardrobeHeadY, 100) << wardrobe << " is by her mouth, at head y " << wardrobeHeadY;
    }
  }
}

// The wardrobe starts on lens 1 and brow 1 whatever the studio did, so those two are her own
// eyes and brows (she keeps one look across the screens); every other lens and brow changes
// her face by about as much as the rest of its family does.
TEST(Face, TheFirstLensAndBrowAreHerOwnAndTheRestShowPlainly) {
  struct Family {
    const char* pattern;
    Point at;
    bool replaces;  // the lens re-pictures her eyes; a brow is drawn over her own
    const char* own;
  } families[] = {{"MakeUp_Use_EYEBall_%d.png", kGirl, true, "MakeUp_DefultEyeBall.png"},
                  {"MakeUp_Use_EyeBro_%d.png", {385, 611}, false, nullptr}};
  for (auto& f : families) {
    std::vector<int> changed;
    for (int n = 1; n <= 10; ++n) {
      Canvas after;
      if (f.replaces) {
        for (auto name : {"MakeUp_Character.png", "MakeUp_Lips.png", "MakeUp_White_Eye.png",
                          "MakeUp_DefultEyeBrow.png"})
          after.paint(picture(name), kGirl);
        after.paint(picture(numbered(f.pattern, n)), f.at);
        after.paint(picture("MakeUp_Towel.png"), kGirl);
      } else {
        after = studioWith(numbered(f.pattern, n), f.at);
      }
      changed.push_back(changeBetween(bareStudioFace(), after).pixels);
    }
    std::vector<int> sorted(changed.begin() + 1, changed.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(changed[0], 60) << numbered(f.pattern, 1) << " is not her own: " << changed[0] << " pixels change";
    for (int n = 2; n <= 10; ++n) {
      EXPECT_GT(changed[n - 1], 300) << numbered(f.pattern, n) << " looks like her own";
      // None reads weak beside the rest (brow 6, a pale caramel, changed under a third of the middle).
      EXPECT_GT(changed[n - 1], sorted[4] / 2) << numbered(f.pattern, n) << " changes " << changed[n - 1]
                                               << " pixels, its family " << sorted[4];
    }
  }
}

// Closed lids hide the whole open eye: with the whites and irises (lashes and all) under the
// lids, her face looks as with the lids alone, to within a glance (two dark dashes of the open
// eye's outer lashes floated over each closed lid).
TEST(Face, ClosedLidsHideEveryLashOfTheOpenEye) {
  struct Screen {
    const char* face;
    std::vector<const char*> eye;
    const char* lids;
    Point at;
  } screens[] = {{"SPA_Character.png", {"SPA_White_Eye.png", "SPA_Eye_Ball.png"}, "SPA_Close_Eye.png", {378, 512}},
                 {"MakeUp_Character.png", {"MakeUp_White_Eye.png", "MakeUp_DefultEyeBall.png"}, "MakeUp_CloseEye.png", kGirl}};
  for (auto& s : screens) {
    Canvas bare, open;
    bare.paint(picture(s.face), s.at);
    open.paint(picture(s.face), s.at);
    for (auto name : s.eye) open.paint(picture(name), s.at);
    bare.paint(picture(s.lids), s.at);
    open.paint(picture(s.lids), s.at);
    Change c = changeBetween(bare, open);
    EXPECT_LT(c.pixels, 4) << s.lids << " leaves " << c.pixels << " pixels of the open eye showing around ("
                           << c.cx << ", " << c.cy << ")";
  }
}

// The sunglasses are tinted glass: her eyes are drawn over whatever she wears, so opaque dark
// lenses would show painted-on eyes; the lens lets her face through and is still dark.
TEST(Face, SunglassesAreSeeThrough) {
  const stage::DecodedPicture& glasses = picture("Googles_Use_5.png");
  for (double x : {380.0, 450.0}) {
    Point centre{x, 1024 - 197};  // each lens, y up
    int a = alphaAt(glasses, kCentre, centre);
    EXPECT_GT(a, 60) << "no tint in the lens at " << x;
    EXPECT_LT(a, 160) << "the lens at " << x << " hides her eye";
    int px = static_cast<int>(x), py = 197;
    const uint8_t* p = &glasses.pixels[(static_cast<size_t>(py) * glasses.width + px) * 4];
    double luminance = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * 255.0 / std::max<int>(p[3], 1);
    EXPECT_LT(luminance, 110) << "the lens at " << x << " is not dark";
  }
}

// The colours a child picks between in each makeup kind are plainly apart: at least 15 in CIE
// L*a*b* between any two options (brow 1 and 7 were 5 apart, brow 1 and 2 6, blush 3 and 8 10).
TEST(Face, NoTwoOptionsOfAKindAreNearlyTheSameColour) {
  struct Kind {
    const char* table;
    const char* column;
  } kinds[] = {{"brows", "brow"},     {"blush", "blush"}, {"eyeshadow", "shadow"},
               {"lips", "lip"},       {"irises", "iris"}, {"eyeliner", "liner"}};
  for (auto& k : kinds) {
    std::ifstream in(std::string(SALON_SOURCE_DIR) + "/assets/art/looks/" + k.table + ".tsv");
    ASSERT_TRUE(in) << k.table;
    std::vector<std::string> header;
    std::vector<Lab> colours;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      if (header.empty()) {
        header = f;
        continue;
      }
      auto at = std::find(header.begin(), header.end(), k.column) - header.begin();
      ASSERT_LT(static_cast<size_t>(at), f.size()) << k.table << ": no column " << k.column;
      const std::string& hex = f[at];
      ASSERT_EQ(hex.size(), 7u) << k.table << " row " << f[0] << ": " << hex;
      auto channel = [&](int i) { return static_cast<double>(std::stoi(hex.substr(i, 2), nullptr, 16)); };
      colours.push_back(lab(channel(1), channel(3), channel(5)));
    }
    ASSERT_EQ(colours.size(), 10u) << k.table;
    for (size_t i = 0; i < colours.size(); ++i)
      for (size_t j = i + 1; j < colours.size(); ++j)
        EXPECT_GE(deltaE(colours[i], colours[j]), 15)
            << k.table << " options " << i + 1 << " and " << j + 1 << " look alike";
  }
}

}  // namespace
