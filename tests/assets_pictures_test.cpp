// The generated pictures: every listed one is there and decodes, nothing unlisted is shipped,
// the character layers line up on the full canvas, and the girl's features and the makeup
// overlays are drawn where the touch rules act. What a player sees: every makeup choice shows,
// the wardrobe girl is whole and nothing shows under a dress, earrings hang from her ears, each
// wardrobe family has ten shapes in ten colours, sparkles are coloured stars under white
// glints. Also the template mechanism the families are drawn with (one SVG and a variant table
// per family).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/particles.h"
#include "engine/texture_cache.h"
// The generator's template code, built into this test as it is into the generator.
#include "tests/support/pictures.h"
#include "tools/assetgen/svg_template.cpp"

namespace {

namespace fs = std::filesystem;

const std::string kAssets = SALON_TEST_ASSETS_DIR;
using salon_test::alphaAt;
using salon_test::Canvas;
using salon_test::numbered;
using salon_test::picture;
using salon_test::Point;

// Names from the generator's list: "picture NAME" lines (names may hold spaces).
std::vector<std::string> listed(const std::string& kind) {
  std::ifstream in(kAssets + "/asset_list.txt");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(kind + " ", 0) == 0) out.push_back(line.substr(kind.size() + 1));
  return out;
}

// Opaque-enough pixels of a placed picture, as canvas points, with their mean colour.
struct Coverage {
  int count = 0;
  double cx = 0, cy = 0;       // centroid, canvas
  double r = 0, g = 0, b = 0;  // mean straight colour
};

Coverage coverage(const stage::DecodedPicture& t, Point centre) {
  Coverage c;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      const uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
      if (p[3] < 64) continue;
      ++c.count;
      c.cx += centre.x - t.width / 2.0 + x;
      c.cy += centre.y + t.height / 2.0 - y;
      c.r += p[0] * 255.0 / p[3];
      c.g += p[1] * 255.0 / p[3];
      c.b += p[2] * 255.0 / p[3];
    }
  if (c.count) {
    c.cx /= c.count;
    c.cy /= c.count;
    c.r /= c.count;
    c.g /= c.count;
    c.b /= c.count;
  }
  return c;
}

// Share of a placed overlay's visible pixels that lie on another placed picture.
double shareOn(const stage::DecodedPicture& overlay, Point at, const stage::DecodedPicture& base, Point baseAt) {
  int on = 0, all = 0;
  for (int y = 0; y < overlay.height; y += 2)
    for (int x = 0; x < overlay.width; x += 2) {
      if (overlay.pixels[(static_cast<size_t>(y) * overlay.width + x) * 4 + 3] < 64) continue;
      ++all;
      Point p{at.x - overlay.width / 2.0 + x, at.y + overlay.height / 2.0 - y};
      if (alphaAt(base, baseAt, p) > 128) ++on;
    }
  return all ? static_cast<double>(on) / all : 0;
}

TEST(GeneratedPictures, EveryListedPictureIsThereAndDecodes) {
  auto names = listed("picture");
  ASSERT_GT(names.size(), 400u) << "asset list missing or nearly empty in " << kAssets;
  for (auto& name : names) {
    const stage::DecodedPicture& t = picture(name);
    EXPECT_TRUE(t.valid()) << name;
  }
}

TEST(GeneratedPictures, NoFileThatNoManifestLists) {
  std::set<std::string> known;
  for (auto kind : {"picture", "sound", "copy"})
    for (auto& n : listed(kind)) known.insert(n);
  for (auto& f : fs::directory_iterator(kAssets)) {
    std::string name = f.path().filename().string();
    if (name == "asset_list.txt" || name == ".assetgen-stamps") continue;
    if (f.is_directory() && (name == "pages" || name == "served")) continue;  // the packed pictures
    EXPECT_TRUE(known.count(name)) << name << " is generated but no manifest lists it";
  }
}

TEST(GeneratedPictures, CharacterLayersAreFullCanvas) {
  const char* singles[] = {"SPA_Character.png", "SPA_White_Eye.png", "SPA_Eye_Ball.png",
                           "SPA_Close_Eye.png", "SPA_Eye_Brow.png", "SPA_Lips.png",
                           "SPA_Towel.png", "MakeUp_Character.png", "MakeUp_White_Eye.png",
                           "MakeUp_DefultEyeBall.png", "MakeUp_DefultEyeBrow.png",
                           "MakeUp_CloseEye.png", "MakeUp_Lips.png", "MakeUp_Towel.png",
                           "Dressup_Character.png", "Dressup_Towel.png", "Dress_Lips_0.png",
                           "Dress_Eyeshadow_0.png", "Dress_Eyeliner_0.png", "Dress_Blush_0.png"};
  const char* families[] = {"MakeUp_Use_EYEBall_%d.png", "Dress_Use_%d.png",
                            "Nacklace_Use_%d.png",       "Googles_Use_%d.png",
                            "Purse_Use_%d.png",          "Hair_Use_%d.png",
                            "Earing_Use_%d.png",         "Shoes_Use_%d.png",
                            "Dress_Eyeball_%d.png",      "Dress_Eyebro_%d.png",
                            "Dress_Lips_%d.png",         "Dress_Eyeshadow_%d.png",
                            "Dress_Eyeliner_%d.png",     "Dress_Blush_%d.png"};
  std::vector<std::string> names(std::begin(singles), std::end(singles));
  for (auto f : families)
    for (int n = 1; n <= 10; ++n) names.push_back(numbered(f, n));
  for (auto& name : names) {
    const stage::DecodedPicture& t = picture(name);
    EXPECT_EQ(t.width, 768) << name;
    EXPECT_EQ(t.height, 1024) << name;
  }
}

TEST(GeneratedPictures, OverlayZeroIsEmptyAndEveryOtherShowsMakeup) {
  for (auto f : {"Dress_Lips_%d.png", "Dress_Eyeshadow_%d.png", "Dress_Eyeliner_%d.png",
                 "Dress_Blush_%d.png"}) {
    const stage::DecodedPicture& none = picture(numbered(f, 0));
    ASSERT_TRUE(none.valid()) << f;
    EXPECT_EQ(none.trimWidth, 0) << numbered(f, 0) << " must draw nothing";
    for (int n = 1; n <= 10; ++n)
      EXPECT_GT(coverage(picture(numbered(f, n)), {384, 512}).count, 50) << numbered(f, n);
  }
}

// The studio's overlay n and the wardrobe's picture n are the same choice: same colour, and
// the ten choices of a family can be told apart.
TEST(GeneratedPictures, StudioAndWardrobeShowTheSameMakeup) {
  struct Pair {
    const char* studio;
    const char* wardrobe;
  } pairs[] = {{"MakeUp_Use_Lips_%d.png", "Dress_Lips_%d.png"},
               {"MakeUp_Use_EyeShadow_%d.png", "Dress_Eyeshadow_%d.png"},
               {"MakeUp_Use_EyeLiner_%d.png", "Dress_Eyeliner_%d.png"},
               {"MakeUp_Use_Bluse_%d.png", "Dress_Blush_%d.png"},
               {"MakeUp_Use_EYEBall_%d.png", "Dress_Eyeball_%d.png"},
               {"MakeUp_Use_EyeBro_%d.png", "Dress_Eyebro_%d.png"}};
  for (auto& p : pairs) {
    std::vector<Coverage> seen;
    for (int n = 1; n <= 10; ++n) {
      Coverage a = coverage(picture(numbered(p.studio, n)), {0, 0});
      Coverage b = coverage(picture(numbered(p.wardrobe, n)), {0, 0});
      ASSERT_GT(a.count, 0) << numbered(p.studio, n);
      ASSERT_GT(b.count, 0) << numbered(p.wardrobe, n);
      double d = std::hypot(a.r - b.r, a.g - b.g, a.b - b.b);
      EXPECT_LT(d, 45) << numbered(p.studio, n) << " and " << numbered(p.wardrobe, n)
                       << " show different colours";
      for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_GT(std::hypot(a.r - seen[k].r, a.g - seen[k].g, a.b - seen[k].b), 12)
            << numbered(p.studio, n) << " looks like number " << k + 1;
      seen.push_back(a);
    }
  }
}

// Spa: the girl at (378, 512); the face map is where the rules act.
TEST(GeneratedPictures, SpaFeaturesSitWhereTheRulesAct) {
  const Point girl{378, 512}, mask{366, 457};
  const Point pimples[] = {{286, 571}, {415, 598}, {488, 431}, {304, 401},
                           {311, 300}, {417, 404}, {467, 339}};
  const Point drops[] = {{335, 557}, {261, 414}, {462, 406}, {379, 428},
                         {315, 314}, {435, 342}, {393, 557}};
  const Point eyes[] = {{278, 470}, {458, 467}};
  const stage::DecodedPicture& face = picture("SPA_Character.png");
  for (auto& p : pimples) EXPECT_GT(alphaAt(face, girl, p), 200) << "pimple at " << p.x << "," << p.y;
  for (auto& p : drops) EXPECT_GT(alphaAt(face, girl, p), 200) << "drop at " << p.x << "," << p.y;
  for (auto m : {"SPA_Soap_Mask.png", "SPA_Green_Mask.png", "SPA_Yellow_Mask.png"}) {
    const stage::DecodedPicture& t = picture(m);
    for (auto& p : pimples) EXPECT_GT(alphaAt(t, mask, p), 128) << m << " misses " << p.x << "," << p.y;
    for (auto& p : drops) EXPECT_GT(alphaAt(t, mask, p), 128) << m << " misses " << p.x << "," << p.y;
    // A mask is on the face, not a card held in front of it.
    EXPECT_GT(shareOn(t, mask, face, girl), 0.9) << m;
  }
  const stage::DecodedPicture& lids = picture("SPA_Close_Eye.png");
  const stage::DecodedPicture& whites = picture("SPA_White_Eye.png");
  const stage::DecodedPicture& irises = picture("SPA_Eye_Ball.png");
  for (auto& e : eyes) {
    EXPECT_GT(alphaAt(lids, girl, e), 200) << "closed lid at " << e.x;
    EXPECT_GT(alphaAt(whites, girl, e), 0) << "eye white at " << e.x;
    EXPECT_GT(alphaAt(irises, girl, e), 200) << "iris at " << e.x;
  }
  // Each stray hair stands on its brow: the brow layer is drawn right below it.
  const Point leftHairs[] = {{235, 543}, {265, 549}, {300, 539}, {246, 532}, {283, 525}};
  const Point rightHairs[] = {{419, 534}, {455, 551}, {484, 550}, {441, 527}, {474, 533}};
  const stage::DecodedPicture& brows = picture("SPA_Eye_Brow.png");
  for (int k = 1; k <= 5; ++k)
    for (auto [side, at] : {std::pair{" L", leftHairs[k - 1]}, std::pair{" R", rightHairs[k - 1]}}) {
      std::string name = "SPA_eyebro_" + std::to_string(k) + side + ".png";
      EXPECT_GT(coverage(picture(name), at).count, 10) << name;
      // A hair may stand at the very end of its brow: allow its own half width sideways.
      bool under = false;
      for (int dy = 0; dy <= 30 && !under; ++dy)
        for (int dx = -7; dx <= 7 && !under; ++dx)
          under = alphaAt(brows, girl, {at.x + dx, at.y - dy}) > 128;
      EXPECT_TRUE(under) << name << " has no brow under it";
    }
}

// Studio: the girl at (383, 497); each overlay at its own place must sit on its feature.
TEST(GeneratedPictures, StudioOverlaysSitOnTheirFeatures) {
  const Point girl{383, 497};
  const stage::DecodedPicture& face = picture("MakeUp_Character.png");
  for (auto p : {Point{306, 583}, Point{480, 583}, Point{284, 436}, Point{499, 436},
                 Point{394, 417}, Point{297, 620}, Point{482, 620}})
    EXPECT_GT(alphaAt(face, girl, p), 200) << "face at " << p.x << "," << p.y;
  for (auto p : {Point{306, 583}, Point{480, 583}}) {
    EXPECT_GT(alphaAt(picture("MakeUp_White_Eye.png"), girl, p), 0) << p.x;
    EXPECT_GT(alphaAt(picture("MakeUp_DefultEyeBall.png"), girl, p), 200) << p.x;
    EXPECT_GT(alphaAt(picture("MakeUp_CloseEye.png"), girl, p), 200) << p.x;
  }
  struct Family {
    const char* pattern;
    Point at;
    Point near[2];  // the features it must be drawn by (both sides where there are two)
    double reach;
  } families[] = {{"MakeUp_Use_Lips_%d.png", {396, 411}, {{394, 417}, {394, 417}}, 20},
                  {"MakeUp_Use_Bluse_%d.png", {397, 440}, {{284, 436}, {499, 436}}, 30},
                  {"MakeUp_Use_EyeLiner_%d.png", {385, 564}, {{306, 583}, {480, 583}}, 30},
                  {"MakeUp_Use_EyeShadow_%d.png", {391, 576}, {{306, 590}, {480, 590}}, 30},
                  {"MakeUp_Use_EyeBro_%d.png", {385, 611}, {{297, 620}, {482, 620}}, 25}};
  for (auto& f : families)
    for (int n = 1; n <= 10; ++n) {
      std::string name = numbered(f.pattern, n);
      const stage::DecodedPicture& t = picture(name);
      EXPECT_GT(shareOn(t, f.at, face, girl), 0.95) << name << " spills off her face";
      for (auto& p : f.near) {
        bool found = false;
        for (double dy = -f.reach; dy <= f.reach && !found; dy += 2)
          for (double dx = -f.reach; dx <= f.reach && !found; dx += 2)
            found = alphaAt(t, f.at, {p.x + dx, p.y + dy}) > 64;
        EXPECT_TRUE(found) << name << " draws nothing by " << p.x << "," << p.y;
      }
    }
  for (int n = 1; n <= 10; ++n) {
    std::string name = numbered("MakeUp_Use_EYEBall_%d.png", n);
    for (auto p : {Point{306, 583}, Point{480, 583}})
      EXPECT_GT(alphaAt(picture(name), girl, p), 200) << name << " at " << p.x;
  }
}

// Wardrobe: every layer is a full canvas at the centre; face overlays must lie on her face and
// worn items where the face map puts them.
TEST(GeneratedPictures, WardrobeLayersLineUp) {
  const Point centre{384, 512};
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  for (auto f : {"Dress_Eyeball_%d.png", "Dress_Eyebro_%d.png", "Dress_Lips_%d.png",
                 "Dress_Eyeshadow_%d.png", "Dress_Eyeliner_%d.png", "Dress_Blush_%d.png"})
    for (int n = 1; n <= 10; ++n)
      EXPECT_GT(shareOn(picture(numbered(f, n)), centre, body, centre), 0.95)
          << numbered(f, n) << " is not on her face";
  struct Item {
    const char* pattern;
    Point at;
    double reach;
  } items[] = {{"Nacklace_Use_%d.png", {414, 735}, 40},
               {"Googles_Use_%d.png", {415, 828}, 30}, {"Purse_Use_%d.png", {538, 478}, 60},
               {"Earing_Use_%d.png", {415, 800}, 90},
               {"Shoes_Use_%d.png", {422, 104}, 60}};
  for (auto& item : items)
    for (int n = 1; n <= 10; ++n) {
      std::string name = numbered(item.pattern, n);
      Coverage c = coverage(picture(name), centre);
      ASSERT_GT(c.count, 20) << name;
      EXPECT_LT(std::hypot(c.cx - item.at.x, c.cy - item.at.y), item.reach)
          << name << " is centred at " << c.cx << "," << c.cy;
    }
  // Dresses and hair styles differ in length, but every dress covers her waist and every
  // hair style the top of her head.
  for (int n = 1; n <= 10; ++n)
    EXPECT_GT(alphaAt(picture(numbered("Dress_Use_%d.png", n)), centre, {433, 616}), 200)
        << numbered("Dress_Use_%d.png", n);
  for (int n = 1; n <= 10; ++n)
    EXPECT_GT(alphaAt(picture(numbered("Hair_Use_%d.png", n)), centre, {412, 888}), 200)
        << numbered("Hair_Use_%d.png", n);
  EXPECT_GT(alphaAt(body, centre, {415, 828}), 200) << "her eyes";
  EXPECT_GT(alphaAt(body, centre, {414, 735}), 200) << "her neck";
  EXPECT_GT(alphaAt(picture("Dressup_Towel.png"), centre, {412, 888}), 200) << "towel on her head";
}

// Straight colour of a placed picture at a canvas point, and its alpha.
struct Rgba {
  double r, g, b;
  int a;
};

Rgba colourAt(const stage::DecodedPicture& t, Point centre, Point p) {
  int x = static_cast<int>(std::lround(p.x - centre.x + t.width / 2.0));
  int y = static_cast<int>(std::lround(t.height / 2.0 - (p.y - centre.y)));
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return {0, 0, 0, 0};
  const uint8_t* q = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
  if (q[3] == 0) return {0, 0, 0, 0};
  return {q[0] * 255.0 / q[3], q[1] * 255.0 / q[3], q[2] * 255.0 / q[3], q[3]};
}

// The wardrobe girl is drawn with y down from the top of the canvas; these take her drawing's
// points to the canvas.
Point drawn(double x, double yDown) { return {x, 1024 - yDown}; }

bool isSkin(Rgba c) { return c.a > 240 && c.r > 225 && c.g > 170 && c.g < 230 && c.b > 140 && c.b < 215; }

// Her arms and hips are filled skin all along, not an outline crossing itself with the wall
// showing through.
TEST(GeneratedPictures, WardrobeGirlsLimbsAreFilled) {
  const Point centre{384, 512};
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  struct Spot {
    const char* what;
    Point at;
  } spots[] = {{"left arm", drawn(347, 362)},  {"left arm", drawn(337, 380)},
               {"left arm", drawn(328, 430)},  {"left arm", drawn(310, 480)},
               {"left arm", drawn(291, 515)},  {"left hand", drawn(285, 545)},
               {"right arm", drawn(483, 362)}, {"right arm", drawn(493, 380)},
               {"right arm", drawn(502, 430)}, {"right arm", drawn(520, 480)},
               {"right arm", drawn(539, 515)}, {"right hand", drawn(545, 545)},
               {"right hip", drawn(456, 508)}, {"left hip", drawn(384, 508)}};
  for (auto& s : spots) {
    Rgba c = colourAt(body, centre, s.at);
    EXPECT_TRUE(isSkin(c)) << s.what << " at " << s.at.x << "," << s.at.y << " is rgba(" << c.r
                           << "," << c.g << "," << c.b << "," << c.a << ")";
  }
}

// Nothing of what she wears under a dress shows: every pixel of her top and shorts, and a rim
// as wide as their outline, lies under the opaque part of every dress.
TEST(GeneratedPictures, DressesCoverWhatSheWearsUnder) {
  const Point centre{384, 512};
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  std::vector<Point> under;
  for (double y = 300; y <= 530; y += 1)
    for (double x = 350; x <= 480; x += 1) {
      Rgba c = colourAt(body, centre, drawn(x, y));
      // White to mint, which her skin (blue well below green) never is.
      if (c.a > 240 && c.g > 225 && c.b > 195) under.push_back(drawn(x, y));
    }
  ASSERT_GT(under.size(), 3000u) << "no top and shorts found on the wardrobe girl";
  for (int n = 1; n <= 10; ++n) {
    std::string name = numbered("Dress_Use_%d.png", n);
    const stage::DecodedPicture& dress = picture(name);
    int showing = 0;
    for (auto& p : under)
      for (auto [dx, dy] : {std::pair{0, 0}, {-5, 0}, {5, 0}, {0, -5}, {0, 5}})
        if (alphaAt(dress, centre, {p.x + dx, p.y + dy}) < 240) {
          ++showing;
          break;
        }
    EXPECT_EQ(showing, 0) << name << " lets " << showing << " pixels of her top or shorts show";
  }
}

// One head with ears on every screen; in the wardrobe the lower ear stays in front of every
// hairstyle and every pair of earrings hangs from the lobes.
TEST(GeneratedPictures, EarringsHangFromHerEarLobes) {
  const Point centre{384, 512};
  const Point lobes[] = {drawn(352, 222), drawn(478, 222)};  // head (∓158, 66) at 0.4
  const Point ears[] = {drawn(347, 220), drawn(483, 220)};   // head (∓169, 60): outside her face
  const stage::DecodedPicture& body = picture("Dressup_Character.png");
  for (int n = 1; n <= 10; ++n) {
    std::string hair = numbered("Hair_Use_%d.png", n);
    for (auto& ear : ears) {
      // What shows there, the hair picture over her: skin either way.
      Rgba over = colourAt(picture(hair), centre, ear);
      Rgba seen = over.a > 0 ? over : colourAt(body, centre, ear);
      EXPECT_TRUE(isSkin(seen)) << hair << " hides her ear at " << ear.x << ": rgba(" << seen.r << ","
                                << seen.g << "," << seen.b << "," << seen.a << ")";
    }
    std::string name = numbered("Earing_Use_%d.png", n);
    const stage::DecodedPicture& t = picture(name);
    for (auto& lobe : lobes) {
      // The top of the earring on this side: it starts at the lobe, not on her cheek.
      double top = -1, topX = 0;
      for (double y = lobe.y + 40; y >= lobe.y - 80 && top < 0; --y)
        for (double x = lobe.x - 40; x <= lobe.x + 40; ++x)
          if (alphaAt(t, centre, {x, y}) > 128) {
            top = y;
            topX = x;
            break;
          }
      ASSERT_GE(top, 0) << name << " has no earring by " << lobe.x;
      EXPECT_NEAR(top, lobe.y, 8) << name << " starts away from the lobe at " << lobe.x;
      EXPECT_NEAR(topX, lobe.x, 14) << name << " starts beside the lobe at " << lobe.x;
    }
  }
}

// Each family of ten worn items holds ten shapes in ten colours. Shapes: leaving out what all
// ten share (her hand on the bag's handle, say), no two silhouettes overlap by most of their
// union. Colours: the mean of the filled parts (dark outline and the hands all ten draw left
// out) differs for every pair.
TEST(GeneratedPictures, EveryWardrobeFamilyHasTenShapesAndTenColours) {
  const char* families[] = {"Dress_Use_%d.png", "Nacklace_Use_%d.png", "Googles_Use_%d.png",
                            "Purse_Use_%d.png", "Hair_Use_%d.png",     "Earing_Use_%d.png",
                            "Shoes_Use_%d.png"};
  for (auto f : families) {
    std::vector<std::vector<bool>> shapes;
    for (int n = 1; n <= 10; ++n) {
      const stage::DecodedPicture& t = picture(numbered(f, n));
      std::vector<bool> mask(t.pixels.size() / 4);
      for (size_t i = 0; i < mask.size(); ++i) mask[i] = t.pixels[i * 4 + 3] > 128;
      shapes.push_back(std::move(mask));
    }
    std::vector<bool> shared = shapes[0];
    for (auto& m : shapes)
      for (size_t i = 0; i < shared.size() && i < m.size(); ++i) shared[i] = shared[i] && m[i];
    // The colour of each item's own part: her hands, which every dress and bag draws, left out.
    std::vector<Rgba> colours;
    for (int n = 1; n <= 10; ++n) {
      const stage::DecodedPicture& t = picture(numbered(f, n));
      double r = 0, g = 0, b = 0;
      int filled = 0;
      for (size_t i = 0; i < t.pixels.size() / 4; ++i) {
        const uint8_t* p = &t.pixels[i * 4];
        if (p[3] < 240 || p[0] + p[1] + p[2] < 3 * 110) continue;
        bool below = static_cast<int>(i) / t.width >= 396;  // her forearms and hands
        if (below && i < shared.size() && shared[i] && isSkin({double(p[0]), double(p[1]), double(p[2]), p[3]}))
          continue;
        r += p[0], g += p[1], b += p[2], ++filled;
      }
      colours.push_back({r / std::max(filled, 1), g / std::max(filled, 1), b / std::max(filled, 1), filled});
    }
    for (int a = 0; a < 10; ++a)
      for (int b = a + 1; b < 10; ++b) {
        std::string pair = numbered(f, a + 1) + " and " + numbered(f, b + 1);
        size_t both = 0, either = 0;
        for (size_t i = 0; i < shapes[a].size() && i < shapes[b].size(); ++i) {
          if (shared[i]) continue;
          both += shapes[a][i] && shapes[b][i];
          either += shapes[a][i] || shapes[b][i];
        }
        EXPECT_LT(either ? static_cast<double>(both) / either : 1.0, 0.8) << pair << " have the same shape";
        const Rgba &x = colours[a], &y = colours[b];
        EXPECT_GT(std::hypot(x.r - y.r, x.g - y.g, x.b - y.b), 20) << pair << " have the same colour";
      }
  }
}

// The wardrobe's sparkle: coloured stars drawn over the scene (added light turns to white on her
// pale walls and dresses), under a few white glints. Both pictures are white without a dark rim
// (the definitions' colours tint them; a dark outline reads as dirt), and the stars' colours are
// saturated: every channel high would be white again.
TEST(GeneratedPictures, SparkleIsColouredStarsUnderWhiteGlints) {
  for (auto name : {"particle_star.png", "particle_star_core.png", "particle_glint.png"}) {
    const stage::DecodedPicture& t = picture(name);
    ASSERT_TRUE(t.valid()) << name;
    int dark = 0;
    for (size_t i = 0; i < t.pixels.size(); i += 4) {
      const uint8_t* p = &t.pixels[i];
      if (p[3] < 24) continue;
      for (int k = 0; k < 3; ++k)
        if (p[k] * 255.0 / p[3] < 230) {
          ++dark;
          break;
        }
    }
    EXPECT_EQ(dark, 0) << name << " has dark pixels";
  }
  // The core is the star's heart: it covers the middle and leaves the points to the colour.
  const stage::DecodedPicture &star = picture("particle_star.png"), &core = picture("particle_star_core.png");
  ASSERT_EQ(core.width, star.width);
  ASSERT_EQ(core.height, star.height);
  int starArea = 0, coreArea = 0;
  for (int y = 0; y < star.height; ++y)
    for (int x = 0; x < star.width; ++x) {
      starArea += star.pixelAt(x, y)[3] > 128;
      coreArea += core.pixelAt(x, y)[3] > 128;
      if (core.pixelAt(x, y)[3] > 128) {
        EXPECT_GT(star.pixelAt(x, y)[3], 128) << "core beyond the star at " << x << "," << y;
      }
    }
  EXPECT_EQ(core.pixelAt(core.width / 2, core.height / 2)[3], 255);
  EXPECT_GT(coreArea, starArea / 10) << "a core too small to see";
  EXPECT_LT(coreArea, starArea / 3) << "a core that whitens the star";
  auto definition = [](const char* file) {
    std::ifstream in(kAssets + "/" + file);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stage::EmitterDef def;
    std::string problem;
    EXPECT_EQ(stage::parseEmitterDef(xml, def, problem), stage::DefStatus::Ok) << file << ": " << problem;
    return def;
  };
  stage::EmitterDef stars = definition("star_1.plist"), glints = definition("star_glints.plist");
  EXPECT_FALSE(stars.additiveBlend);
  EXPECT_EQ(stars.texture, "particle_star.png");
  // A white heart on every star, in its own colour: the tint stays on the points.
  EXPECT_EQ(stars.coreTexture, "particle_star_core.png");
  EXPECT_GE(stars.coreColor.r + stars.coreColor.g + stars.coreColor.b, 2.9f) << "the core is white";
  EXPECT_GE(stars.coreColor.a, 0.9f);
  // The palest star the variances allow still has green well below white, and the darkest keeps
  // red up (no brown).
  EXPECT_LT(std::min(stars.startColor.g + stars.startColorVariance.g, 1.0f), 0.8f) << "pale stars";
  EXPECT_GT(stars.startColor.r - stars.startColorVariance.r, 0.85f) << "brown stars";
  EXPECT_EQ(glints.additiveBlend, stars.additiveBlend) << "one batch for the whole sparkle";
  EXPECT_GE(glints.startColor.r + glints.startColor.g + glints.startColor.b, 2.9f) << "glints are white";
  EXPECT_LT(glints.maxParticles, stars.maxParticles) << "a few glints among the stars";
}

struct Change {
  int pixels = 0;     // pixels that moved by more than a glance can miss
  double mean = 0;    // their mean colour distance
};

Change changeBetween(const Canvas& before, const Canvas& after) {
  Change c;
  double sum = 0;
  for (size_t i = 0; i < before.rgb.size(); i += 3) {
    double d = std::hypot(after.rgb[i] - before.rgb[i], after.rgb[i + 1] - before.rgb[i + 1],
                          after.rgb[i + 2] - before.rgb[i + 2]);
    if (d < 40) continue;
    ++c.pixels;
    sum += d;
  }
  if (c.pixels) c.mean = sum / c.pixels;
  return c;
}

// Every rub-on makeup choice, fully applied, changes her face plainly: enough pixels by a
// clear colour distance, and no choice far below the rest of its family (a choice that matches
// her bare face is one the child rubs on and sees nothing).
TEST(GeneratedPictures, EveryMakeupChoiceShowsPlainly) {
  const Point studioGirl{383, 497}, centre{384, 512};
  Canvas studio, wardrobe;
  for (auto name : {"MakeUp_Character.png", "MakeUp_Lips.png", "MakeUp_White_Eye.png",
                    "MakeUp_DefultEyeBrow.png", "MakeUp_DefultEyeBall.png", "MakeUp_Towel.png"})
    studio.paint(picture(name), studioGirl);
  for (auto name : {"Dressup_Character.png", "Dressup_Towel.png", "Dress_Eyeball_1.png",
                    "Dress_Eyebro_1.png"})
    wardrobe.paint(picture(name), centre);
  struct Family {
    const char* pattern;
    const Canvas* base;
    Point at;
    int floor;  // pixels: the studio's close-up is about 2.5 times the wardrobe's face
  } families[] = {{"MakeUp_Use_Lips_%d.png", &studio, {396, 411}, 800},
                  {"MakeUp_Use_Bluse_%d.png", &studio, {397, 440}, 3000},
                  {"MakeUp_Use_EyeShadow_%d.png", &studio, {391, 576}, 2000},
                  {"MakeUp_Use_EyeLiner_%d.png", &studio, {385, 564}, 1800},
                  {"Dress_Lips_%d.png", &wardrobe, centre, 130},
                  {"Dress_Blush_%d.png", &wardrobe, centre, 500},
                  {"Dress_Eyeshadow_%d.png", &wardrobe, centre, 300},
                  {"Dress_Eyeliner_%d.png", &wardrobe, centre, 300}};
  for (auto& f : families) {
    std::vector<Change> seen;
    for (int n = 1; n <= 10; ++n) {
      Canvas after = *f.base;
      after.paint(picture(numbered(f.pattern, n)), f.at);
      seen.push_back(changeBetween(*f.base, after));
    }
    std::vector<int> counts;
    for (auto& c : seen) counts.push_back(c.pixels);
    std::nth_element(counts.begin(), counts.begin() + 5, counts.end());
    int median = counts[5];
    for (int n = 1; n <= 10; ++n) {
      const Change& c = seen[n - 1];
      std::string name = numbered(f.pattern, n);
      EXPECT_GE(c.pixels, f.floor) << name << " changes too little of her face";
      EXPECT_GE(c.pixels, median / 2) << name << " changes far less than its family ("
                                      << c.pixels << " against " << median << ")";
      EXPECT_GE(c.mean, 60) << name << " is too close to her own colours";
    }
  }
}

// A small source tree for the template tests.
class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("salon_templates_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root / "art");
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const std::string& file, const std::string& text) { std::ofstream(root / file) << text; }
  assetgen::Entry entry(int number, std::map<std::string, std::string> options) {
    assetgen::Entry e;
    e.kind = "picture";
    e.name = "T.png";
    e.number = number;
    e.width = 120;
    e.height = 80;
    e.options = std::move(options);
    return e;
  }
  std::string expand(const assetgen::Entry& e) {
    std::string svg, why;
    EXPECT_TRUE(assetgen::expandEntrySvg(e, root.string(), svg, why)) << why;
    return svg;
  }
  std::string failure(const assetgen::Entry& e) {
    std::string svg, why;
    EXPECT_FALSE(assetgen::expandEntrySvg(e, root.string(), svg, why)) << svg;
    return why;
  }
  fs::path root;
};

TEST_F(Templates, RowsOptionsFallbacksAndSizes) {
  write("art/t.svg", "<svg>{{colour}}|{{shape}}|{{n}}|{{edge|none}}|{{width-8}}|{{height*0.5}}</svg>");
  write("art/t.tsv", "# family table\nn  colour   shape\n1  #FF0000  round\n2  \"#00FF00\" \"big star\"\n");
  std::map<std::string, std::string> base{{"svg", "art/t.svg"}, {"vars", "art/t.tsv"}};
  EXPECT_EQ(expand(entry(1, base)), "<svg>#FF0000|round|1|none|112|40</svg>");
  EXPECT_EQ(expand(entry(2, base)), "<svg>#00FF00|big star|2|none|112|40</svg>");
  auto picked = base;
  picked["row"] = "2";
  picked["$edge"] = "plum";
  picked["$shape"] = "heart";  // a line's own value wins over the table
  EXPECT_EQ(expand(entry(1, picked)), "<svg>#00FF00|heart|1|plum|112|40</svg>");
}

TEST_F(Templates, IncludesPasteTheRootContentWithTheirOwnVariables) {
  write("art/part.svg", "<?xml version=\"1.0\"?>\n<svg width=\"9\" height=\"9\"><g fill=\"{{colour}}\"/></svg>\n");
  write("art/t.svg",
        "<svg><!--#include art/part.svg--><!--#include art/part.svg colour=blue-->"
        "<!--#include art/{{which}}.svg vars=art/t.tsv row=b--></svg>");
  write("art/t.tsv", "n colour\na red\nb green\n");
  EXPECT_EQ(expand(entry(-1, {{"svg", "art/t.svg"}, {"$colour", "pink"}, {"$which", "part"}})),
            "<svg><g fill=\"pink\"/><g fill=\"blue\"/><g fill=\"green\"/></svg>");
}

// What the build's change detection relies on: the expanded text changes with every source
// it was made from, an included part and a table row too.
TEST_F(Templates, ExpansionFollowsEverySource) {
  write("art/part.svg", "<svg><circle r=\"4\"/></svg>");
  write("art/t.svg", "<svg>{{colour}}<!--#include art/part.svg--></svg>");
  write("art/t.tsv", "n colour\n1 red\n");
  auto e = entry(1, {{"svg", "art/t.svg"}, {"vars", "art/t.tsv"}});
  std::string before = expand(e);
  write("art/part.svg", "<svg><circle r=\"5\"/></svg>");
  std::string partChanged = expand(e);
  write("art/t.tsv", "n colour\n1 blue\n");
  std::string rowChanged = expand(e);
  EXPECT_NE(before, partChanged);
  EXPECT_NE(partChanged, rowChanged);
}

TEST_F(Templates, MistakesAreReportedWithWhatWentWrong) {
  write("art/t.tsv", "n colour\n1 red\n2 blue extra\n");
  write("art/twice.tsv", "n colour\n1 red\n1 blue\n");
  write("art/ok.tsv", "n colour\n1 red\n");
  write("art/unknown.svg", "<svg>{{colur}}</svg>");
  write("art/loop.svg", "<svg><!--#include art/loop.svg--></svg>");
  write("art/missing.svg", "<svg><!--#include art/nowhere.svg--></svg>");
  write("art/open.svg", "<svg>{{colour</svg>");
  write("art/plain.svg", "<svg>{{colour}}</svg>");
  struct Case {
    std::map<std::string, std::string> options;
    int number;
    const char* says;
  } cases[] = {
      {{{"svg", "art/unknown.svg"}, {"vars", "art/ok.tsv"}}, 1, "{{colur}}"},
      {{{"svg", "art/plain.svg"}, {"vars", "art/t.tsv"}}, 1, "t.tsv:3"},
      {{{"svg", "art/plain.svg"}, {"vars", "art/twice.tsv"}}, 1, "twice"},
      {{{"svg", "art/plain.svg"}, {"vars", "art/ok.tsv"}}, 7, "no row \"7\""},
      {{{"svg", "art/loop.svg"}}, -1, "deeper"},
      {{{"svg", "art/missing.svg"}}, -1, "nowhere.svg"},
      {{{"svg", "art/open.svg"}}, -1, "{{ without }}"},
      {{{"svg", "art/gone.svg"}}, -1, "gone.svg"},
  };
  for (auto& c : cases) {
    std::string why = failure(entry(c.number, c.options));
    EXPECT_NE(why.find(c.says), std::string::npos) << c.options["svg"] << ": " << why;
  }
}

}  // namespace
