// The desktop program in a real (virtual) X display: what its window shows, real mouse and
// keyboard events, window sizes, lifecycle, and bad input.
//
// Pictures are checked against a reference made here from the headless front end's draw list
// at the same moment of the same script: every quad composited in software with bilinear
// sampling of its texture page and premultiplied blending. Only points whose
// reference colour stays the same for a while around that moment are compared, so the
// window's real-time clock need not match the headless one exactly.
#include <gtest/gtest.h>

#ifdef SALON_DESKTOP_BIN

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "screens/frame/game_state.h"

namespace {

// ---- a small JSON reader for the dumps ----

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Json> items;
  // An object's names and values side by side: a std::pair of the incomplete Json is not
  // allowed with every standard library.
  std::vector<std::string> keys;
  std::vector<Json> values;

  const Json& operator[](const std::string& key) const {
    static const Json none;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return values[i];
    return none;
  }
  bool has(const std::string& key) const {
    for (auto& k : keys)
      if (k == key) return true;
    return false;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : t_(text) {}
  bool read(Json& out) {
    bool ok = value(out);
    space();
    return ok && i_ == t_.size();
  }

 private:
  void space() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }
  bool literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (t_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }
  bool string(std::string& out) {
    if (t_[i_] != '"') return false;
    for (++i_; i_ < t_.size(); ++i_) {
      char c = t_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\' && i_ + 1 < t_.size()) {
        char e = t_[++i_];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'r') out += '\r';
        else if (e == 'u' && i_ + 4 < t_.size()) {
          out += static_cast<char>(std::stoi(t_.substr(i_ + 1, 4), nullptr, 16));
          i_ += 4;
        } else out += e;
      } else {
        out += c;
      }
    }
    return false;
  }
  bool value(Json& v) {
    space();
    if (i_ >= t_.size()) return false;
    char c = t_[i_];
    if (c == '{') {
      v.kind = Json::Object;
      ++i_;
      space();
      if (t_[i_] == '}') return ++i_, true;
      while (true) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (t_[i_++] != ':') return false;
        Json item;
        if (!value(item)) return false;
        v.keys.push_back(std::move(key));
        v.values.push_back(std::move(item));
        space();
        if (t_[i_] == ',') ++i_;
        else if (t_[i_] == '}') return ++i_, true;
        else return false;
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++i_;
      space();
      if (t_[i_] == ']') return ++i_, true;
      while (true) {
        Json item;
        if (!value(item)) return false;
        v.items.push_back(std::move(item));
        space();
        if (t_[i_] == ',') ++i_;
        else if (t_[i_] == ']') return ++i_, true;
        else return false;
      }
    }
    if (c == '"') {
      v.kind = Json::String;
      return string(v.s);
    }
    if (literal("true")) return v.kind = Json::Bool, v.b = true, true;
    if (literal("false")) return v.kind = Json::Bool, true;
    if (literal("null")) return true;
    size_t used = 0;
    v.kind = Json::Number;
    v.n = std::stod(t_.substr(i_, 40), &used);
    i_ += used;
    return used > 0;
  }
  const std::string& t_;
  size_t i_ = 0;
};

// Every line of the text that reads as a JSON object.
std::vector<Json> dumpsIn(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '{') continue;
    Json j;
    if (JsonReader(line).read(j)) out.push_back(std::move(j));
  }
  return out;
}

bool hasEvent(const Json& dump, const std::string& kind, const std::string& op,
              const std::string& field = "", const std::string& value = "") {
  for (const Json& e : dump["events"].items)
    if (e["kind"].s == kind && e["op"].s == op && (field.empty() || e[field].s == value))
      return true;
  return false;
}

// ---- running the program ----

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string tempPath(const std::string& what) {
  static int count = 0;
  return testing::TempDir() + "desktop_" + std::to_string(getpid()) + "_" +
         std::to_string(++count) + "_" + what;
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

struct Outcome {
  int status = -1;
  std::string out, err;
  std::vector<Json> dumps;
};

// The program's environment in every test:
// - in a sanitizer build its exit is not checked for leaks: the GL driver and D-Bus keep a few
//   hundred bytes of their own, and the driver is unloaded before the check, so its part
//   cannot even be named for a suppression. The program's own parts are leak-checked in
//   desktop_parts_test, the game's in the headless tests;
// - the software GL driver gets two threads: tests run side by side, and a driver thread per
//   core in every one of them only makes them wait for each other.
const std::string kChildEnv =
    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" LP_NUM_THREADS=2";

int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// A display of our own for one command. ctest runs tests side by side, so each starts its
// search for a free display number somewhere else.
std::string underXvfb(const std::string& command) {
  static int count = 0;
  int first = 200 + static_cast<int>((getpid() * 13 + ++count * 101) % 1600);
  return "timeout 180 xvfb-run -a -n " + std::to_string(first) +
         " -s '-screen 0 1280x1280x24' " + command;
}

// xvfb-run itself failed, so the status is not the program's: its server did not start, or
// (on a loaded machine, after a quick run) it could not remove its folder and exits with 5.
bool xvfbFailed(const Outcome& r) {
  return r.err.find("Xvfb failed to start") != std::string::npos ||
         (r.status == 5 && r.err.find("problem while cleaning up") != std::string::npos);
}

// Runs `salon --script` with the lines, in a virtual display unless told otherwise.
Outcome runSalon(const std::string& script, const std::string& args = "",
             const std::string& env = "SDL_AUDIODRIVER=dummy", bool display = true) {
  std::string scriptPath = tempPath("script.txt"), outPath = tempPath("out.txt"),
              errPath = tempPath("err.txt");
  std::ofstream(scriptPath) << script;
  std::string salon = "env " + env + " " + kChildEnv + " " + shellQuoted(SALON_DESKTOP_BIN) + " --assets " +
                      shellQuoted(SALON_TEST_ASSETS_DIR) + " --script " + shellQuoted(scriptPath) + " " +
                      args;
  Outcome r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string command = display ? underXvfb(salon) : salon;
    r.status = exitStatus(std::system((command + " >" + outPath + " 2>" + errPath).c_str()));
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    // Two tests racing for one display number: the loser's server does not start.
    if (!display || !xvfbFailed(r)) break;
  }
  r.dumps = dumpsIn(r.out);
  return r;
}

// Runs a shell script in a virtual display; $SALON, $ASSETS and $TMP are set for it.
Outcome runInDisplay(const std::string& shell) {
  std::string shellPath = tempPath("session.sh"), outPath = tempPath("out.txt"),
              errPath = tempPath("err.txt");
  std::ofstream(shellPath) << "set -u\nSALON=" << shellQuoted(SALON_DESKTOP_BIN)
                           << "\nASSETS=" << shellQuoted(SALON_TEST_ASSETS_DIR)
                           << "\nTMP=" << shellQuoted(tempPath("x")) << "\n" << shell;
  Outcome r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r.status = exitStatus(std::system(
        (underXvfb("env " + kChildEnv + " SDL_AUDIODRIVER=dummy sh " + shellPath) + " >" + outPath + " 2>" + errPath)
            .c_str()));
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    if (!xvfbFailed(r)) break;
  }
  r.dumps = dumpsIn(r.out);
  return r;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- screenshots ----

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool ok() const { return width > 0; }
  const uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  }
};

Picture loadShot(const std::string& path) {
  Picture p;
  std::string bytes = readFile(path);
  stage::DecodedPicture t;
  std::string error;
  if (bytes.empty() ||
      !stage::TextureCache::decodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()), t, error))
    return p;
  p.width = t.width;
  p.height = t.height;
  p.rgba = std::move(t.pixels);
  return p;
}

// ---- the reference: the headless draw list composited in software ----

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Premultiplied texel of a texture page, bilinear, clamped at the page's edges (as GL does).
void sample(const stage::TexturePage& page, float u, float v, float out[4]) {
  const std::vector<uint8_t>& px = stage::TextureCache::instance().pixels(&page);
  float x = u * static_cast<float>(page.width) - 0.5f;
  float y = v * static_cast<float>(page.height) - 0.5f;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto texel = [&](int tx, int ty, int c) {
    if (px.empty()) return 0.0f;
    tx = std::clamp(tx, 0, page.width - 1);
    ty = std::clamp(ty, 0, page.height - 1);
    return static_cast<float>(
        px[(static_cast<size_t>(ty) * static_cast<size_t>(page.width) + static_cast<size_t>(tx)) * 4 +
           static_cast<size_t>(c)]);
  };
  for (int c = 0; c < 4; ++c) {
    float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
    float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
}

// The colour the draw list gives the world point p.
Rgb composite(const stage::DrawList& list, stage::Vec2 p) {
  Rgb d;
  const auto& v = list.vertices();
  for (const stage::DrawBatch& b : list.batches()) {
    for (uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
      const stage::QuadVertex* c = &v[q * 4];
      // P = TL + s (TR - TL) + w (BL - TL)
      float ax = c[3].x - c[2].x, ay = c[3].y - c[2].y, bx = c[0].x - c[2].x, by = c[0].y - c[2].y;
      float det = ax * by - ay * bx;
      if (det == 0) continue;
      float px = p.x - c[2].x, py = p.y - c[2].y;
      float s = (px * by - py * bx) / det, w = (ax * py - ay * px) / det;
      if (s < 0 || s >= 1 || w < 0 || w >= 1) continue;
      float a = c[0].color.a / 255.0f;
      float tint[4] = {c[0].color.r / 255.0f * a, c[0].color.g / 255.0f * a,
                       c[0].color.b / 255.0f * a, a};
      float src[4] = {255, 255, 255, 255};
      if (b.page) {
        float u = c[2].u + s * (c[3].u - c[2].u) + w * (c[0].u - c[2].u);
        float vv = c[2].v + s * (c[3].v - c[2].v) + w * (c[0].v - c[2].v);
        sample(*b.page, u, vv, src);
      }
      float sr = src[0] * tint[0], sg = src[1] * tint[1], sb = src[2] * tint[2],
            sa = src[3] / 255 * tint[3];
      if (b.blend == stage::BlendMode::Additive) {
        d = {std::min(255.0f, d.r + sr), std::min(255.0f, d.g + sg), std::min(255.0f, d.b + sb)};
      } else {
        d = {sr + d.r * (1 - sa), sg + d.g * (1 - sa), sb + d.b * (1 - sa)};
      }
    }
  }
  return d;
}

float difference(Rgb a, Rgb b) {
  return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// One step of a scripted session, understood by both the window and the reference.
struct Step {
  // Settle: the window runs frames until its fade is over and its pages are in (the game's
  // clock gives way to slow frames on a loaded machine); the reference has nothing to wait for.
  enum Kind { Wait, Tap, Shot, Settle } kind;
  double seconds = 0;
  std::string what;  // node to tap, or the shot's name
};

constexpr int kWidth = 576, kHeight = 768;
constexpr int kGrid = 12;  // window pixels between compared points

struct Reference {
  // One entry per compared point: window pixel, colour, whether it stays put, whether its
  // neighbourhood is flat.
  struct Point {
    int x, y;
    Rgb colour;
    bool stable = true, flat = true;
  };
  std::vector<Point> points;
  std::map<std::string, stage::Rect> boxes;  // world boxes of the screen's nodes at the shot
};

stage::Vec2 worldOf(float x, float y) { return {x + 0.5f, static_cast<float>(kHeight) - y - 0.5f}; }

// Replays the steps up to the shot in the headless front end, then records the reference
// over a span of time around it: from a little before to three seconds after, untouched.
Reference referenceFor(const std::vector<Step>& steps, const std::string& shot,
                       stage::PictureSource pictures) {
  salon::resetSharedState();
  headless::HeadlessGame game({kWidth, kHeight}, SALON_TEST_ASSETS_DIR);
  stage::TextureCache::instance().setSource(pictures);
  game.setStateProvider(salon::sharedStateTable);
  EXPECT_TRUE(game.launch());
  double shotTime = 0;
  for (const Step& s : steps) {
    if (s.kind == Step::Shot && s.what == shot) break;
    if (s.kind == Step::Wait) shotTime += s.seconds;
  }
  Reference ref;
  for (int y = kGrid / 2; y < kHeight; y += kGrid)
    for (int x = kGrid / 2; x < kWidth; x += kGrid) ref.points.push_back({x, y, {}, true, true});
  bool first = true;
  auto record = [&](bool atShot) {
    const stage::DrawList& list = stage::SceneManager::instance().drawList();
    for (auto& p : ref.points) {
      Rgb c = composite(list, worldOf(static_cast<float>(p.x), static_cast<float>(p.y)));
      if (first) p.colour = c;
      else if (difference(c, p.colour) > 1.5f) p.stable = false;
      if (atShot) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            Rgb n = composite(list, worldOf(static_cast<float>(p.x + dx), static_cast<float>(p.y + dy)));
            if (difference(n, c) > 2) p.flat = false;
          }
        p.colour = c;
      }
    }
    first = false;
  };
  // The window's game clock may fall behind the script's waits (a frame, or more when a busy
  // machine draws frames slower than the game lets time jump); start a bit earlier.
  const double before = 0.4;
  for (const Step& s : steps) {
    if (s.kind == Step::Shot && s.what == shot) break;
    if (s.kind == Step::Tap) {
      stage::Vec2 c;
      EXPECT_TRUE(game.centreOf(s.what, c)) << s.what << " on " << game.screen();
      game.tap(c);
    } else if (s.kind == Step::Wait) {
      long frames = std::lround(s.seconds / headless::HeadlessGame::kFrame);
      for (long f = 0; f < frames; ++f) {
        game.frame();
        if (game.time() >= shotTime - before - 1e-9) record(false);
      }
    }
  }
  record(true);
  for (stage::Node* layer = game.screenLayer(); layer;) {
    for (auto& child : layer->children()) ref.boxes[child->name()] = child->boundingBox();
    break;
  }
  for (int f = 0; f < 180; ++f) {
    game.frame();
    if (f % 3 == 0) record(false);
  }
  return ref;
}

struct Comparison {
  size_t compared = 0, mismatched = 0;
  size_t softCompared = 0, softMismatched = 0;
  std::string worst;
  float worstDifference = 0;
  std::vector<const Reference::Point*> comparedPoints;
};

Comparison compare(const Picture& shot, const Reference& ref) {
  Comparison c;
  for (const auto& p : ref.points) {
    if (!p.stable) continue;
    const uint8_t* px = shot.at(p.x, p.y);
    Rgb got{static_cast<float>(px[0]), static_cast<float>(px[1]), static_cast<float>(px[2])};
    float d = difference(got, p.colour);
    bool bad = d > (p.flat ? 4.0f : 6.0f);
    if (p.flat) {
      ++c.compared;
      c.mismatched += bad;
      c.comparedPoints.push_back(&p);
    } else {
      ++c.softCompared;
      c.softMismatched += bad;
    }
    if (d > c.worstDifference) {
      c.worstDifference = d;
      c.worst = stage::format("(%d, %d): window %.0f %.0f %.0f, reference %.0f %.0f %.0f%s", p.x, p.y,
                              got.r, got.g, got.b, p.colour.r, p.colour.g, p.colour.b,
                              p.flat ? "" : " (an edge)");
    }
  }
  return c;
}

// Compared flat points inside the node's box (world box, window points).
size_t comparedInside(const Comparison& c, const Reference& ref, const std::string& name) {
  auto it = ref.boxes.find(name);
  if (it == ref.boxes.end()) return 0;
  size_t n = 0;
  for (const auto* p : c.comparedPoints)
    n += it->second.containsPoint(worldOf(static_cast<float>(p->x), static_cast<float>(p->y)));
  return n;
}

// ---- one scripted visit of every screen, shared by the tests that look at it ----

const std::vector<Step>& visit() {
  static const std::vector<Step> steps = {
      {Step::Wait, 1.0, ""},          {Step::Shot, 0, "home"},
      // Through the middle of the fade, pictures as often as the machine can take them.
      {Step::Tap, 0, "Play_Button"},  {Step::Wait, 0.2, ""},
      {Step::Shot, 0, "fade1"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade2"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade3"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade4"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade5"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade6"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade7"},       {Step::Wait, 0.05, ""},
      {Step::Shot, 0, "fade8"},       {Step::Wait, 1.45, ""},
      // From here each change gets its fade and the longest the window holds one at its
      // darkest while pages come (kMaxFadeHoldSeconds), and a little more; then it settles.
      {Step::Settle, 0, ""},
      {Step::Shot, 0, "menu"},        {Step::Tap, 0, "Spa_Button"},
      {Step::Wait, 2.2, ""},          {Step::Settle, 0, ""},          {Step::Shot, 0, "spa"},
      {Step::Tap, 0, "Menu_Button"},  {Step::Wait, 2.2, ""},          {Step::Settle, 0, ""},
      {Step::Tap, 0, "Makeup_Button"}, {Step::Wait, 2.2, ""},         {Step::Settle, 0, ""},
      {Step::Shot, 0, "makeup"},      {Step::Tap, 0, "Menu_Button"},
      {Step::Wait, 2.2, ""},          {Step::Settle, 0, ""},          {Step::Tap, 0, "Dressup_Button"},
      {Step::Wait, 2.2, ""},          {Step::Settle, 0, ""},          {Step::Shot, 0, "dressup"},
  };
  return steps;
}

struct VisitRun {
  stage::PictureSource pictures = stage::PictureSource::Pages;
  Outcome run;
  std::map<std::string, std::string> shots;  // shot name -> file
};

// The window's script for the steps: a dump after every shot.
VisitRun playVisit(const std::string& args) {
  VisitRun v;
  if (args.find("--untrimmed") != std::string::npos) v.pictures = stage::PictureSource::SingleWhole;
  if (args.find("--pictures single") != std::string::npos) v.pictures = stage::PictureSource::Single;
  std::string script;
  for (const Step& s : visit()) {
    if (s.kind == Step::Wait) script += "wait " + std::to_string(s.seconds) + "\n";
    if (s.kind == Step::Tap) script += "tap @" + s.what + "\n";
    if (s.kind == Step::Settle) script += "settle\n";
    if (s.kind == Step::Shot) {
      v.shots[s.what] = tempPath(s.what + ".png");
      script += "shot " + v.shots[s.what] + "\ndump\n";
    }
  }
  v.run = runSalon(script + "quit\n", args);
  return v;
}

// Each test is a process of its own under ctest: it plays only the visits it looks at.
class DesktopVisit : public ::testing::Test {
 protected:
  static const VisitRun& trimmedVisit() {
    static const VisitRun v = playVisit("");
    return v;
  }
  static const VisitRun& singleVisit() {
    static const VisitRun v = playVisit("--pictures single");
    return v;
  }
  static const VisitRun& untrimmedVisit() {
    static const VisitRun v = playVisit("--untrimmed");
    return v;
  }
  // The dump written right after the shot of that name.
  static const Json& dumpAfter(const VisitRun& v, const std::string& shot) {
    static const Json none;
    size_t k = 0;
    for (const Step& s : visit()) {
      if (s.kind != Step::Shot) continue;
      if (s.what == shot) return k < v.run.dumps.size() ? v.run.dumps[k] : none;
      ++k;
    }
    return none;
  }
  static void checkScreen(const VisitRun& v, const std::string& shot,
                          const std::vector<std::string>& mustShow) {
    ASSERT_EQ(v.run.status, 0) << v.run.err;
    Picture picture = loadShot(v.shots.at(shot));
    ASSERT_TRUE(picture.ok()) << "no screenshot " << v.shots.at(shot);
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    Reference ref = referenceFor(visit(), shot, v.pictures);
    Comparison c = compare(picture, ref);
    RecordProperty(shot + "_compared", stage::format("%zu flat points, %zu at edges; worst %s", c.compared,
                                                     c.softCompared, c.worst.c_str()));
    // Enough of the picture holds still to say something about it.
    EXPECT_GE(c.compared, ref.points.size() / 3) << "too few steady points to compare";
    EXPECT_EQ(c.mismatched, 0u) << c.mismatched << " of " << c.compared << " points differ; worst "
                                << c.worst;
    // Soft edges: filtering and blending of premultiplied colours leave no dark or light rims.
    EXPECT_LE(c.softMismatched * 100, c.softCompared)
        << c.softMismatched << " of " << c.softCompared << " edge points differ; worst " << c.worst;
    for (const std::string& name : mustShow)
      EXPECT_GE(comparedInside(c, ref, name), 5u) << name << " was not compared where it stands";
  }
};

TEST_F(DesktopVisit, HomeScreen) {
  checkScreen(trimmedVisit(), "home", {"Home_Background", "Home_Character", "Sound_Button"});
}

TEST_F(DesktopVisit, ActivityMenuAfterItsSlideIn) {
  checkScreen(trimmedVisit(), "menu",
              {"Level_Background", "Spa_Button", "Makeup_Button", "Dressup_Button", "Home_Button",
               "Sound_Button"});
}

TEST_F(DesktopVisit, EachActivity) {
  for (const char* shot : {"spa", "makeup", "dressup"}) {
    SCOPED_TRACE(shot);
    checkScreen(trimmedVisit(), shot, {});
  }
}

TEST_F(DesktopVisit, PagesLoosePicturesAndWholePicturesDrawTheSame) {
  for (const char* shot : {"home", "menu", "dressup"}) {
    SCOPED_TRACE(shot);
    checkScreen(singleVisit(), shot, {});
    checkScreen(untrimmedVisit(), shot, {});
    const Json &p = dumpAfter(trimmedVisit(), shot), &s = dumpAfter(singleVisit(), shot),
               &u = dumpAfter(untrimmedVisit(), shot);
    ASSERT_TRUE(p.has("texture_bytes") && s.has("texture_bytes") && u.has("texture_bytes"));
    EXPECT_EQ(p["pictures"].s, "pages");
    EXPECT_EQ(s["pictures"].s, "single");
    EXPECT_EQ(u["pictures"].s, "whole");
    // Trimming never costs more; the wardrobe's full-canvas layers cost their whole canvas
    // untrimmed.
    EXPECT_LE(s["texture_bytes"].n, u["texture_bytes"].n);
    if (std::string(shot) == "dressup") {
      EXPECT_LT(s["texture_bytes"].n * 2, u["texture_bytes"].n);
    }
    // The same pictures either way (the cache's pages: the GL textures depend on how far the
    // streaming got by the dump, which a loaded machine slows).
    EXPECT_EQ(s["cache_pages"].n, u["cache_pages"].n);
    // Pages: a few where loose pictures need a texture each (pages of screens seen before
    // stay within the texture budget, so they count too).
    EXPECT_LT(p["textures"].n, s["textures"].n);
    EXPECT_LE(p["gl_draw_calls"].n, 8);
    EXPECT_LT(p["gl_draw_calls"].n, s["gl_draw_calls"].n);
  }
}

TEST_F(DesktopVisit, FadeIsBlackInTheMiddle) {
  ASSERT_EQ(trimmedVisit().run.status, 0) << trimmedVisit().run.err;
  double darkest = 0;
  for (const char* shot : {"fade1", "fade2", "fade3", "fade4", "fade5", "fade6", "fade7", "fade8"}) {
    SCOPED_TRACE(shot);
    const Json& d = dumpAfter(trimmedVisit(), shot);
    ASSERT_EQ(d["screen"].s, "Level_Screen");
    if (!d["transition"].b) continue;  // a slow machine got past it
    double fade = d["fade"].n;
    darkest = std::max(darkest, fade);
    Picture p = loadShot(trimmedVisit().shots.at(shot));
    ASSERT_TRUE(p.ok());
    int brightest = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) brightest = std::max(brightest, static_cast<int>(p.at(x, y)[c]));
    // Black over the picture at that opacity leaves at most (255 - opacity) of any colour.
    EXPECT_LE(brightest, 255 - fade + 2) << "fade " << fade;
  }
  // Half a second into a one-second fade it is black, or nearly: some picture was taken
  // in its darker half.
  EXPECT_GE(darkest, 128);
}

TEST_F(DesktopVisit, ScriptedTapOnPlayReachesTheMenuThroughTheWindow) {
  ASSERT_EQ(trimmedVisit().run.status, 0) << trimmedVisit().run.err;
  const Json &home = dumpAfter(trimmedVisit(), "home"), &fade = dumpAfter(trimmedVisit(), "fade1"),
             &menu = dumpAfter(trimmedVisit(), "menu");
  EXPECT_EQ(home["screen"].s, "Home_Screen");
  EXPECT_TRUE(hasEvent(home, "scene", "run", "to", "Home_Screen"));
  EXPECT_TRUE(hasEvent(home, "music", "play", "file", "BG_sound.mp3"));
  EXPECT_TRUE(hasEvent(home, "ad", "banner"));
  EXPECT_TRUE(hasEvent(fade, "effect", "play", "file", "Plybtn.mp3"));
  EXPECT_TRUE(hasEvent(fade, "scene", "replace", "to", "Level_Screen"));
  EXPECT_TRUE(hasEvent(fade, "ad", "fullscreen"));
  EXPECT_EQ(menu["screen"].s, "Level_Screen");
  EXPECT_FALSE(menu["transition"].b);
  // The dump is the headless one with the window's figures added.
  for (const char* key : {"t", "visible", "animating", "stats", "draw_calls", "texture_switches",
                          "state", "nodes", "events", "fps", "cpu_ms_per_frame", "texture_bytes"})
    EXPECT_TRUE(menu.has(key)) << key;
  EXPECT_FALSE(menu["stats"].b);
  EXPECT_EQ(menu["visible"].items.size(), 2u);
  EXPECT_EQ(menu["visible"].items[0].n, kWidth);
  EXPECT_EQ(menu["visible"].items[1].n, kHeight);
  EXPECT_GT(menu["frames"].n, 0) << "the game ran frames during the waits";
  // One GL call per batch of the draw list.
  EXPECT_EQ(menu["gl_draw_calls"].n, menu["draw_calls"].n);
}

// ---- real X events ----

// Where the home screen's play button is, in window coordinates, for a window of that size.
std::pair<int, int> playButtonInWindow(int width, int height) {
  salon::resetSharedState();
  headless::HeadlessGame game({static_cast<float>(width), static_cast<float>(height)},
                              SALON_TEST_ASSETS_DIR);
  EXPECT_TRUE(game.launch());
  stage::Vec2 c;
  EXPECT_TRUE(game.centreOf("Play_Button", c));
  return {static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(height - c.y))};
}

TEST(DesktopRealEvents, MouseClickAndDragFromTheXServer) {
  auto [x, y] = playButtonInWindow(kWidth, kHeight);
  // A drag on an empty spot first (its moves are logged), then a click on play.
  Outcome r = runInDisplay(
      "printf 'wait 8\\ndump\\nquit\\n' > $TMP.script\n"
      "$SALON --assets $ASSETS --script $TMP.script > $TMP.out 2> $TMP.err &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --name '^My Game$' | head -1)\n"
      "sleep 1\n"
      "xdotool mousemove --window $wid 500 40 mousedown 1 mousemove --window $wid 520 60 "
      "mousemove --window $wid 540 80 mouseup 1\n"
      "sleep 0.3\n"
      "xdotool mousemove --window $wid " + std::to_string(x) + " " + std::to_string(y) +
      " click 1\n"
      "wait $pid; echo \"exit $?\"\ncat $TMP.out; cat $TMP.err >&2\n");
  EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out << r.err;
  ASSERT_EQ(r.dumps.size(), 1u) << r.out << r.err;
  const Json& d = r.dumps[0];
  EXPECT_EQ(d["screen"].s, "Level_Screen");
  size_t moves = 0;
  for (const Json& e : d["events"].items) moves += e["text"].s.rfind("POSX ===", 0) == 0;
  EXPECT_GE(moves, 2u) << "the drag's moves reached the home screen";
  EXPECT_TRUE(hasEvent(d, "effect", "play", "file", "Plybtn.mp3"));
}

TEST(DesktopRealEvents, EscapeQuits) {
  // Escape while the script still waits: the program ends at once, the dump never comes.
  Outcome r = runInDisplay(
      "printf 'wait 60\\ndump\\nquit\\n' > $TMP.script\n"
      "$SALON --assets $ASSETS --script $TMP.script > $TMP.out 2> $TMP.err &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --name '^My Game$' | head -1)\n"
      "sleep 1\n"
      "xdotool mousemove --window $wid 100 100 key Escape\n"
      "wait $pid; echo \"exit $?\"\ncat $TMP.out\n");
  EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(r.dumps.empty()) << r.out;
}

// F12 saves what the window shows into the user's pictures folder (the XDG one, else
// ~/Pictures) and says where.
TEST(DesktopRealEvents, F12SavesAPhotoIntoThePicturesFolder) {
  for (bool configured : {true, false}) {
    std::string home = tempPath(configured ? "home-xdg" : "home-plain");
    std::string folder = configured ? home + "/Photos of the salon" : home + "/Pictures";
    Outcome r = runInDisplay(
        "export HOME=" + shellQuoted(home) + " XDG_CONFIG_HOME=" + shellQuoted(home + "/.config") + "\n" +
        (configured ? "mkdir -p \"$XDG_CONFIG_HOME\"\n"
                      "echo 'XDG_PICTURES_DIR=\"$HOME/Photos of the salon\"' > \"$XDG_CONFIG_HOME/user-dirs.dirs\"\n"
                    : "") +
        "printf 'wait 5\\nshot '$TMP.seen.png'\\nwait 4\\ndump\\nquit\\n' > $TMP.script\n"
        "$SALON --assets $ASSETS --script $TMP.script > $TMP.out 2> $TMP.err &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --name '^My Game$' | head -1)\n"
        "sleep 6\n"
        "xdotool mousemove --window $wid 5 5 key F12\n"
        "wait $pid; echo \"exit $?\"\ncat $TMP.out; cat $TMP.err >&2; echo \"seen $TMP.seen.png\"\n");
    ASSERT_NE(r.out.find("exit 0"), std::string::npos) << r.out << r.err;
    // The rest of the line after `prefix` in `text`.
    auto after = [](const std::string& text, const std::string& prefix) {
      size_t at = text.find(prefix);
      if (at == std::string::npos) return std::string();
      at += prefix.size();
      return text.substr(at, text.find('\n', at) - at);
    };
    std::string file = after(r.err, "I/salon: photo saved to ");
    EXPECT_EQ(count(r.err, "photo saved"), 1u) << r.err;
    ASSERT_EQ(file.rfind(folder + "/salon-", 0), 0u) << r.err;
    EXPECT_EQ(file.substr(file.size() - 4), ".png");
    Picture photo = loadShot(file);
    ASSERT_TRUE(photo.ok()) << file;
    Picture seen = loadShot(after(r.out, "seen "));
    ASSERT_TRUE(seen.ok()) << r.out;
    EXPECT_EQ(photo.width, seen.width);
    EXPECT_EQ(photo.height, seen.height);
    // The same home screen: the background is where it was (its buttons move a little).
    size_t same = 0, all = 0;
    for (int y = 0; y < photo.height && photo.height == seen.height; y += 8)
      for (int x = 0; x < photo.width && photo.width == seen.width; x += 8, ++all) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += std::abs(photo.at(x, y)[k] - seen.at(x, y)[k]);
        same += d < 24;
      }
    EXPECT_GT(same, all * 7 / 10) << same << " of " << all << " points alike";
    // The window flashed (the photo, taken before, has no flash in it).
    ASSERT_EQ(r.dumps.size(), 1u) << r.out;
    EXPECT_GE(r.dumps[0]["flash_frames"].n, 3) << r.out;
    // The line is one of the game's log lines: in the record too, for a script to find.
    size_t recorded = 0;
    for (const Json& e : r.dumps[0]["events"].items)
      recorded += e["kind"].s == "log" && e["tag"].s == "salon" &&
                  e["text"].s == "photo saved to " + file;
    EXPECT_EQ(recorded, 1u) << r.out;
  }
  Outcome help = runInDisplay("$SALON --help\n");
  EXPECT_NE(help.out.find("F12 saves a photo"), std::string::npos) << help.out;
}

TEST(DesktopRealEvents, ANewWindowSizeCountsForTheNextScreen) {
  // While the home screen shows, the window gets another size: resized by the X server, or
  // full screen through F11. The home screen keeps its size; the menu is built for the new one.
  struct Case {
    const char* name;
    const char* args;
    const char* action;
    int before[2], after[2];
  } cases[] = {
      {"resized", "--size 480x640", "xdotool windowsize $wid 600 800", {480, 640}, {600, 800}},
      {"F11", "", "xdotool mousemove --window $wid 10 10 key F11", {576, 768}, {1280, 1280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = runInDisplay(
        "printf 'wait 0.5\\ndump\\nwait 3\\ntap @Play_Button\\nwait 1.5\\nsettle\\ndump\\nquit\\n' > $TMP.script\n"
        "$SALON " + std::string(c.args) + " --assets $ASSETS --script $TMP.script > $TMP.out 2> $TMP.err &\n"
        "pid=$!\n"
        "wid=$(xdotool search --sync --onlyvisible --name '^My Game$' | head -1)\n"
        "until grep -q screen $TMP.out 2>/dev/null; do sleep 0.1; done\n" +
        c.action + "\n"
        "wait $pid; echo \"exit $?\"\ncat $TMP.out; cat $TMP.err >&2\n");
    ASSERT_EQ(r.dumps.size(), 2u) << r.out << r.err;
    const Json &home = r.dumps[0], &menu = r.dumps[1];
    EXPECT_EQ(home["visible"].items[0].n, c.before[0]);
    EXPECT_EQ(home["visible"].items[1].n, c.before[1]);
    EXPECT_TRUE(hasEvent(home, "log", "", "text", stage::format("WIDTH==%d.000000", c.before[0])));
    EXPECT_EQ(menu["screen"].s, "Level_Screen");
    EXPECT_EQ(menu["visible"].items[0].n, c.after[0]);
    EXPECT_EQ(menu["visible"].items[1].n, c.after[1]);
    EXPECT_TRUE(hasEvent(menu, "log", "", "text", stage::format("WIDTH==%d.000000", c.after[0])))
        << "the menu read the new visible size";
    EXPECT_TRUE(hasEvent(menu, "log", "", "text", stage::format("HEIGHT==%d.000000", c.after[1])));
  }
}

// Until the next screen, the one on show keeps its world and fills the resized window, as in
// the browser: no black bands, and a click lands on what is drawn under it.
TEST(DesktopRealEvents, AResizedWindowShowsTheScreenOnShowScaledIntoIt) {
  // A point of the play button built for 576x768 near its top, where it shows once that world
  // fills 900x1000; drawn unscaled in a corner, the button would be far below it.
  stage::Rect box;
  {
    salon::resetSharedState();
    headless::HeadlessGame home({576, 768}, SALON_TEST_ASSETS_DIR);
    ASSERT_TRUE(home.launch());
    ASSERT_NE(home.find("Play_Button"), nullptr);
    box = home.find("Play_Button")->boundingBox();
  }
  double wx = box.x + box.width / 2, wy = box.maxY() - 15;
  int x = static_cast<int>(std::lround(wx * 900 / 576)), y = static_cast<int>(std::lround(1000 - wy * 1000 / 768));
  ASSERT_GT(wy * 1000 / 768, box.maxY() + 30) << "unscaled, the point misses it";
  Outcome r = runInDisplay(
      "printf 'wait 0.5\\nsettle\\nshot '$TMP.before.png'\\ndump\\nwait 2.5\\nsettle\\nshot '$TMP.after.png'\\n"
      "dump\\nwait 4\\nsettle\\ndump\\nquit\\n' > $TMP.script\n"
      "$SALON --size 576x768 --assets $ASSETS --script $TMP.script > $TMP.out 2> $TMP.err &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --name '^My Game$' | head -1)\n"
      "until grep -q screen $TMP.out 2>/dev/null; do sleep 0.1; done\n"
      "xdotool windowsize $wid 900 1000\n"
      "until [ $(grep -c screen $TMP.out) -ge 2 ]; do sleep 0.1; done\n"
      "xdotool mousemove --window $wid " + std::to_string(x) + " " + std::to_string(y) + " click 1\n"
      "wait $pid; echo \"exit $?\"\ncat $TMP.out; cat $TMP.err >&2; echo \"shots $TMP\"\n");
  ASSERT_NE(r.out.find("exit 0"), std::string::npos) << r.out << r.err;
  ASSERT_EQ(r.dumps.size(), 3u) << r.out << r.err;
  std::string stem = r.out.substr(r.out.find("shots ") + 6);
  stem = stem.substr(0, stem.find('\n'));
  Picture before = loadShot(stem + ".before.png"), after = loadShot(stem + ".after.png");
  ASSERT_TRUE(before.ok() && after.ok()) << stem;
  ASSERT_EQ(after.width, 900);
  ASSERT_EQ(after.height, 1000);
  EXPECT_EQ(r.dumps[1]["screen"].s, "Home_Screen");
  EXPECT_EQ(r.dumps[1]["visible"].items[0].n, 900) << "the next screen is built for the new size";
  // Each point of the resized shot against the same place, scaled, in the one before.
  size_t alike = 0, all = 0, black = 0;
  for (int py = 4; py < after.height; py += 16)
    for (int px = 4; px < after.width; px += 16, ++all) {
      const uint8_t* a = after.at(px, py);
      const uint8_t* b = before.at(px * before.width / after.width, py * before.height / after.height);
      int d = 0;
      for (int k = 0; k < 3; ++k) d += std::abs(a[k] - b[k]);
      alike += d < 60;
      black += a[0] + a[1] + a[2] < 10;
    }
  EXPECT_GT(alike, all * 8 / 10) << alike << " of " << all << " points where the screen put them";
  EXPECT_LT(black, all / 20) << "no black bands";
  EXPECT_EQ(r.dumps[2]["screen"].s, "Level_Screen") << "the click at " << x << "," << y
                                                    << " found the button drawn there";
}

// ---- lifecycle and bad input ----

TEST(DesktopLifecycle, MinimisedTheGameStopsAndTheMusicPauses) {
  Outcome r = runSalon("wait 0.5\ndump\nbackground\nwait 0.5\ndump\nforeground\nwait 0.5\ndump\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 3u) << r.out;
  const Json &away = r.dumps[1], &back = r.dumps[2];
  EXPECT_FALSE(away["animating"].b);
  EXPECT_TRUE(away["background"].b);
  EXPECT_TRUE(hasEvent(away, "app", "background"));
  EXPECT_TRUE(hasEvent(away, "music", "pause"));
  EXPECT_EQ(away["frames"].n, 0) << "nothing is drawn while minimised";
  EXPECT_TRUE(back["animating"].b);
  EXPECT_TRUE(hasEvent(back, "app", "foreground"));
  EXPECT_TRUE(hasEvent(back, "music", "resume"));
  EXPECT_GT(back["frames"].n, 0) << "drawing again once restored";
  EXPECT_EQ(back["screen"].s, "Home_Screen");
}

TEST(DesktopTextures, GivenBackPagesLeaveTheGPUAndEveryResidentPageHasItsTexture) {
  // A round of every screen at 1x: more pages than the texture budget holds, so some are given
  // back on the way and come back later. Their textures go a few a frame: once each screen has
  // settled, none is left over, none is missing.
  std::string script = "wait 1.5\ndump\n";
  for (const char* button : {"Play_Button", "Spa_Button", "Menu_Button", "Makeup_Button", "Menu_Button",
                             "Dressup_Button", "Menu_Button", "Home_Button", "Play_Button", "Spa_Button"})
    script += std::string("tap @") + button + "\nwait 2\nsettle\ndump\n";
  Outcome r = runSalon(script + "quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 11u) << r.out;
  double pagesBefore = 0;
  bool someGone = false;
  for (const Json& d : r.dumps) {
    SCOPED_TRACE(d["screen"].s);
    ASSERT_FALSE(d["transition"].b) << "not settled";
    EXPECT_GT(d["cache_pages"].n, 0);
    EXPECT_EQ(d["textures"].n, d["cache_pages"].n);
    someGone = someGone || d["cache_pages"].n < pagesBefore;
    pagesBefore = d["cache_pages"].n;
  }
  EXPECT_TRUE(someGone) << "no page was given back: the round did not test that";
  // The spa came back after it was given back (or stayed): its pages are on the GPU again.
  EXPECT_EQ(r.dumps.back()["screen"].s, "SPA_View");
  EXPECT_GT(r.dumps.back()["texture_bytes"].n, 0);
}

TEST(DesktopBadInput, NoDisplayIsOneClearMessage) {
  struct Case {
    const char* env;
    const char* message;
  } cases[] = {
      {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "salon: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4999", "salon: no display: cannot open \":4999\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    Outcome r = runSalon("quit\n", "", c.env, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
  }
}

TEST(DesktopBadInput, AnUnavailableGLSurfaceFallsBackAndSaysSo) {
  std::string shot = tempPath("fallback.png");
  Outcome r = runSalon("wait 0.5\nshot " + shot + "\ndump\nquit\n", "--gl-attrs 8,8,8,8,32,16");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no GL surface with r8 g8 b8 a8 depth 32 stencil 16"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; using r8 g8 b8 a8 depth 24 stencil 8"), std::string::npos) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["screen"].s, "Home_Screen");
  Picture p = loadShot(shot);
  ASSERT_TRUE(p.ok());
  const uint8_t* middle = p.at(p.width / 2, p.height / 2);
  EXPECT_GT(middle[0] + middle[1] + middle[2], 300) << "the home screen is drawn, not black";
}

TEST(DesktopBadInput, AnUnusableGLDriverIsNamedNotAnXError) {
  // Mesa finds no driver there, and its GLX requests are refused by the X server.
  Outcome r = runSalon("wait 0.5\ndump\nquit\n", "", "SDL_AUDIODRIVER=dummy LIBGL_DRIVERS_PATH=/nonexistent");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\nsalon: no usable OpenGL ES 2 driver: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the X server refused request"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("X Error of failed request"), std::string::npos) << r.err;
  EXPECT_TRUE(r.dumps.empty());
}

TEST(DesktopScript, TheEndOfTheScriptEndsTheProgram) {
  // No quit: the end of the file, or of standard input, is the end of the session.
  Outcome file = runSalon("wait 0.3\ndump\n");
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.dumps.size(), 1u) << file.out;
  Outcome piped = runInDisplay("printf 'wait 0.3\\ndump\\n' | $SALON --assets $ASSETS --script -\n"
                               "echo \"exit $?\"\n");
  EXPECT_NE(piped.out.find("exit 0"), std::string::npos) << piped.out << piped.err;
  EXPECT_EQ(piped.dumps.size(), 1u) << piped.out;
}

// One script on the runner and in the window, told apart by nothing but real time: a first
// touch before any frame (no move at the pointer's place in the window), a touch down as the
// app goes to the background (cancelled), a foreground shown at once, a cancel in the spa (no
// move to the cancel's point first).
TEST(DesktopScript, CancelsBackgroundsAndAFirstTouchComeOutAsOnTheRunner) {
  const std::string script =
      "down 100 100\nup 100 100\ndump\n"
      "down 100 100\nmove 110 110\nbackground\nwait 0.3\ndump\nforeground\ndump\n"
      "move 120 120\nup 120 120\ndump\n"
      "tap @Play_Button\nwait 1.5\nSETTLE\ntap @Spa_Button\nwait 1.5\nSETTLE\n"
      "down @Soap_Icon\nmove @Soap_Mask\ncancel @Soap_Mask+20,20\ndump\n";
  auto with = [&](const std::string& settle) {
    std::string s = script;
    for (size_t at; (at = s.find("SETTLE")) != std::string::npos;) s.replace(at, 6, settle);
    return s;
  };
  Outcome window = runSalon(with("settle"), "--size 576x768");
  ASSERT_EQ(window.status, 0) << window.err;
  std::string path = tempPath("runner.txt"), outPath = tempPath("runner-out.txt");
  std::ofstream(path) << with("");
  ASSERT_EQ(std::system((shellQuoted(SALON_HEADLESS_BIN) + " --size 576x768 --assets " +
                         shellQuoted(SALON_TEST_ASSETS_DIR) + " " + path + " >" + outPath).c_str()),
            0);
  std::vector<Json> runner = dumpsIn(readFile(outPath));
  ASSERT_EQ(runner.size(), 5u);
  ASSERT_EQ(window.dumps.size(), 5u) << window.out;
  // What a dump says the game did: its screen, the moves it saw, the sounds, the soap mask.
  auto story = [](const Json& d) {
    std::string s = d["screen"].s;
    size_t moves = 0;
    for (const Json& e : d["events"].items) {
      moves += e["text"].s.rfind("POSX ===", 0) == 0;
      if (e["kind"].s == "effect") s += " " + e["op"].s + ":" + e["file"].s;
    }
    s += " moves:" + std::to_string(moves);
    for (const Json& n : d["nodes"].items)
      if (n["name"].s == "Soap_Mask") s += " mask:" + std::to_string(static_cast<int>(n["opacity"].n));
    return s;
  };
  for (size_t i = 0; i < runner.size(); ++i) {
    SCOPED_TRACE("dump " + std::to_string(i + 1));
    EXPECT_EQ(story(window.dumps[i]), story(runner[i]));
  }
  EXPECT_EQ(story(runner[4]), "SPA_View play:Plybtn.mp3 play:Button_sound.mp3 play:Bottoms.mp3 "
                              "play:Soap.mp3 moves:1 mask:3");
  EXPECT_EQ(window.dumps[1]["frames"].n, 0) << "nothing drawn in the background";
  EXPECT_GE(window.dumps[2]["frames"].n, 1) << "back in the foreground, shown at once";
}

TEST(DesktopScript, SettleLooksOnlyOnceTheFadeIsOverAndThePagesAreIn) {
  // Straight after the tap the fade has only begun; settle runs frames until it is over.
  Outcome r = runSalon("wait 0.5\ntap @Play_Button\ndump\nsettle\ndump\nsettle\ndump\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 3u) << r.out;
  EXPECT_TRUE(r.dumps[0]["transition"].b);
  EXPECT_FALSE(r.dumps[1]["transition"].b);
  EXPECT_EQ(r.dumps[1]["screen"].s, "Level_Screen");
  EXPECT_EQ(r.dumps[1]["textures"].n, r.dumps[1]["cache_pages"].n) << "a page still on its way";
  // Settled already: nothing to wait for.
  EXPECT_EQ(r.dumps[2]["frames"].n, 0);
}

TEST(DesktopRedraw, AStillScreenStopsDrawingAndATouchOrAFadeDrawsAgain) {
  // The menu once its buttons are in: three seconds with nothing moving draw (next to) nothing.
  Outcome r = runSalon("wait 0.5\ntap @Play_Button\nsettle\nwait 2\ndump\nwait 3\ndump\n"
                       "tap @Sound_Button\nwait 0.2\ndump\ntap @Spa_Button\nwait 0.4\ndump\n"
                       "settle\ndump\nwait 1\ndump\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 6u) << r.out;
  const auto& still = r.dumps[1];
  EXPECT_EQ(still["screen"].s, "Level_Screen");
  EXPECT_GT(still["frames"].n, 30) << "the clock went on";
  EXPECT_LE(still["drawn_frames"].n, still["frames"].n * 0.02);
  EXPECT_GE(r.dumps[2]["drawn_frames"].n, 1) << "the sound button changed its picture";
  const auto& fading = r.dumps[3];
  EXPECT_TRUE(fading["transition"].b);
  EXPECT_EQ(fading["drawn_frames"].n, fading["frames"].n) << "every frame of a fade";
  // The spa's hand points at the soap on and on (counted from the end of the fade: a fade
  // held at its darkest while the spa's pages go up shows nothing new).
  EXPECT_EQ(r.dumps[5]["screen"].s, "SPA_View");
  EXPECT_GT(r.dumps[5]["frames"].n, 5) << "the spa ran";
  EXPECT_EQ(r.dumps[5]["drawn_frames"].n, r.dumps[5]["frames"].n);
  // Asked to, the window draws every frame.
  Outcome every = runSalon("wait 0.5\ntap @Play_Button\nsettle\nwait 2\ndump\nwait 1\ndump\nquit\n",
                           "--every-frame");
  ASSERT_EQ(every.status, 0) << every.err;
  ASSERT_EQ(every.dumps.size(), 2u) << every.out;
  EXPECT_EQ(every.dumps[1]["drawn_frames"].n, every.dumps[1]["frames"].n);
}

TEST(DesktopBadInput, NoAudioDeviceIsOneLineAndTheGameGoesOn) {
  Outcome r = runSalon("wait 0.5\ntap @Play_Button\nwait 1.2\nsettle\ndump\nquit\n", "",
                   "SDL_AUDIODRIVER=no-such-driver");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.err, "no audio device"), 1u) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["screen"].s, "Level_Screen");
  EXPECT_TRUE(hasEvent(r.dumps[0], "effect", "play", "file", "Plybtn.mp3"));
}

TEST(DesktopBadInput, ALSAsOwnDeviceSearchStaysQuiet) {
  // Without a sound card ALSA's library would tell each step of its search; with one, the
  // device opens and nothing is said.
  Outcome r = runSalon("wait 0.2\nquit\n", "", "SDL_AUDIODRIVER=alsa");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.err, "ALSA lib"), 0u) << r.err;
  EXPECT_LE(count(r.err, "no audio device"), 1u) << r.err;
}

TEST(DesktopBadInput, BadScriptLinesAndUnwritableShots) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait 0.1\n# fine\njump 3 4\n", "salon: line 3: unknown command \"jump\""},
      {"tap @Nobody\n", "salon: line 1: unknown name \"Nobody\" on screen \"Home_Screen\""},
      {"shot\n", "salon: line 1: shot needs one file name"},
      {"shot /no/such/folder/x.png\n", "salon: line 1: cannot write \"/no/such/folder/x.png\""},
      {"settle 3\n", "salon: line 1: settle takes nothing after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome r = runSalon(c.script);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A frame log on a full disk: its writes fail at the end if not before, and the run says so.
  Outcome full = runSalon("wait 0.3\nquit\n", "--frame-log /dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(count(full.err, "salon: cannot write the frame log \"/dev/full\": No space left on device\n"), 1u)
      << full.err;
  Outcome missing = runSalon("", "--size 12x", "SDL_AUDIODRIVER=dummy", false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--size wants WxH"), std::string::npos) << missing.err;
}

}  // namespace

#else
TEST(DesktopWindow, NotBuilt) { GTEST_SKIP() << "the desktop front end is not part of this build"; }
#endif
