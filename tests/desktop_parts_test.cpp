// The desktop front end's parts that need no display: window events into touches and
// lifecycle calls, the GL surface fallbacks, the mixer (on SDL's dummy audio driver),
// screenshots written as PNG, the renderer's arithmetic, when a fade waits for pages, and how
// the frames and the page decoders share the cores.
#include <gtest/gtest.h>

#ifdef SALON_DESKTOP_BIN

#include <sched.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "engine/transition.h"
#include "platform/desktop/cpu_share.h"
#include "platform/desktop/desktop_game.h"
#include "platform/desktop/input.h"
#include "platform/desktop/mixer_audio.h"
#include "platform/desktop/png_file.h"

namespace {

using desktop::InputTranslator;
using desktop::WindowCommand;

// Writes every call as one line, points rounded to whole pixels.
class Recorder : public desktop::InputSink {
 public:
  // One list holds touches and lifecycle calls together, so a comparison also checks their order,
  // such as a cancel coming before "background".
  std::vector<std::string> calls;
  void touchBegan(int id, stage::Vec2 p) override { add("began", id, p); }
  void touchMoved(int id, stage::Vec2 p) override { add("moved", id, p); }
  void touchEnded(int id, stage::Vec2 p) override { add("ended", id, p); }
  void touchCancelled(int id, stage::Vec2 p) override { add("cancelled", id, p); }
  void enterBackground() override { calls.push_back("background"); }
  void enterForeground() override { calls.push_back("foreground"); }

 private:
  void add(const char* what, int id, stage::Vec2 p) {
    calls.push_back(stage::format("%s %d %.0f,%.0f", what, id, p.x, p.y));
  }
};

SDL_Event button(Uint32 type, int x, int y, Uint8 which = SDL_BUTTON_LEFT,
                 Uint32 device = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = which;
  e.button.which = device;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event motion(int x, int y, Uint32 device = 0, Uint32 buttons = SDL_BUTTON_LMASK) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = device;
  e.motion.state = buttons;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
SDL_Event window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}
SDL_Event key(SDL_Keycode k, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Mouse events come in units of windowW by windowH, while the expected points are in pixels of
// drawableW by drawableH with y going up. The two sizes differ only in the high-DPI case.
struct InputCase {
  const char* name;
  int windowW, windowH, drawableW, drawableH;
  std::vector<SDL_Event> events;
  std::vector<std::string> expected;
};

TEST(DesktopInput, EventStreamsBecomeTouchesAndLifecycleCalls) {
  const Uint32 down = SDL_MOUSEBUTTONDOWN, up = SDL_MOUSEBUTTONUP;
  const std::vector<InputCase> cases = {
      {"a mouse drag is one touch, y flipped to the world's",
       576, 768, 576, 768,
       {button(down, 100, 68), motion(110, 78), motion(120, 88), button(up, 120, 88)},
       {"began 0 100,700", "moved 0 110,690", "moved 0 120,680", "ended 0 120,680"}},
      {"a high-DPI window: window units become drawable pixels",
       288, 384, 576, 768,
       {button(down, 10, 20), button(up, 288, 384)},
       {"began 0 20,728", "ended 0 576,0"}},
      {"motion with no button held, other buttons and touch-made mouse events are not touches",
       576, 768, 576, 768,
       {motion(5, 5), button(down, 5, 5, SDL_BUTTON_RIGHT), button(up, 5, 5, SDL_BUTTON_RIGHT),
        button(down, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), motion(6, 6, SDL_TOUCH_MOUSEID),
        button(up, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
       {}},
      {"motion without the button while a touch is down is the pointer, not the finger",
       576, 768, 576, 768,
       {button(down, 10, 10), motion(288, 384, 0, 0), motion(20, 30), button(up, 20, 30)},
       {"began 0 10,758", "moved 0 20,738", "ended 0 20,738"}},
      {"losing focus mid-drag cancels where the pointer was; the late release is ignored",
       576, 768, 576, 768,
       {button(down, 10, 10), motion(20, 30), window(SDL_WINDOWEVENT_FOCUS_LOST),
        motion(40, 40), button(up, 40, 40)},
       {"began 0 10,758", "moved 0 20,738", "cancelled 0 20,738"}},
      {"the pointer leaving while held cancels; leaving otherwise does nothing",
       576, 768, 576, 768,
       {window(SDL_WINDOWEVENT_LEAVE), button(down, 0, 0), window(SDL_WINDOWEVENT_LEAVE),
        window(SDL_WINDOWEVENT_LEAVE)},
       {"began 0 0,768", "cancelled 0 0,768"}},
      {"a press with no release seen before it cancels the old touch first",
       576, 768, 576, 768,
       {button(down, 1, 1), button(down, 2, 2), button(up, 2, 2)},
       {"began 0 1,767", "cancelled 0 1,767", "began 0 2,766", "ended 0 2,766"}},
      {"fingers are touches of their own, from fractions of the window",
       576, 768, 576, 768,
       {finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f), finger(SDL_FINGERDOWN, 78, 0, 1),
        finger(SDL_FINGERMOTION, 77, 0.25f, 0.5f), finger(SDL_FINGERUP, 78, 1, 0),
        finger(SDL_FINGERMOTION, 78, 0.5f, 0.5f), finger(SDL_FINGERUP, 77, 0.25f, 0.5f)},
       {"began 1 288,576", "began 2 0,0", "moved 1 144,384", "ended 2 576,768",
        "ended 1 144,384"}},
      {"minimising mid-drag cancels, then goes to the background once; restoring comes back once",
       576, 768, 576, 768,
       {button(down, 10, 10), finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f),
        window(SDL_WINDOWEVENT_MINIMIZED), window(SDL_WINDOWEVENT_HIDDEN),
        button(down, 30, 30), finger(SDL_FINGERDOWN, 6, 0.5f, 0.5f),
        window(SDL_WINDOWEVENT_RESTORED), window(SDL_WINDOWEVENT_SHOWN)},
       {"began 0 10,758", "began 1 288,384", "cancelled 0 10,758", "cancelled 1 288,384",
        "background", "foreground"}},
      {"the system's own background and foreground notices count the same",
       576, 768, 576, 768,
       {[] { SDL_Event e{}; e.type = SDL_APP_DIDENTERBACKGROUND; return e; }(),
        [] { SDL_Event e{}; e.type = SDL_APP_WILLENTERFOREGROUND; return e; }()},
       {"background", "foreground"}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder sink;
    InputTranslator input(sink);
    input.setSizes(c.windowW, c.windowH, c.drawableW, c.drawableH);
    for (const SDL_Event& e : c.events) EXPECT_EQ(input.handle(e), WindowCommand::None);
    EXPECT_EQ(sink.calls, c.expected);
  }
}

TEST(DesktopInput, WindowCommandsAndCoordinateRoundTrip) {
  Recorder sink;
  InputTranslator input(sink);
  input.setSizes(288, 384, 576, 768);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(input.handle(quit), WindowCommand::Quit);
  EXPECT_EQ(input.handle(window(SDL_WINDOWEVENT_CLOSE)), WindowCommand::Quit);
  EXPECT_EQ(input.handle(key(SDLK_ESCAPE)), WindowCommand::Quit);
  EXPECT_EQ(input.handle(key(SDLK_F11)), WindowCommand::ToggleFullscreen);
  // Auto-repeat must not count as a new press, or holding F11 would flip the window back and
  // forth.
  EXPECT_EQ(input.handle(key(SDLK_F11, true)), WindowCommand::None);  // held down: once
  EXPECT_EQ(input.handle(key(SDLK_a)), WindowCommand::None);
  EXPECT_EQ(input.handle(window(SDL_WINDOWEVENT_SIZE_CHANGED)), WindowCommand::Resized);
  // Window commands come back only as return values; the game's sink hears nothing of them.
  EXPECT_TRUE(sink.calls.empty());

  // The last point has fractions to show that neither direction rounds: (123.5, 400.25) becomes
  // (61.75, (768 - 400.25) / 2 = 183.875) in window units and comes back unchanged.
  for (stage::Vec2 world : {stage::Vec2{0, 0}, stage::Vec2{576, 768}, stage::Vec2{123.5f, 400.25f}}) {
    stage::Vec2 w = input.worldToWindow(world);
    stage::Vec2 back = input.windowToWorld(w.x, w.y);
    EXPECT_FLOAT_EQ(back.x, world.x);
    EXPECT_FLOAT_EQ(back.y, world.y);
  }
  EXPECT_FLOAT_EQ(input.worldToWindow({0, 0}).y, 384);  // the world's bottom is the window's
}

TEST(DesktopSurface, FallbacksGoFromTheRequestToAnythingNeverAskingMore) {
  // A plain request, one with more depth and stencil than usual, one with deeper colour, and one
  // already small with neither alpha nor stencil.
  const stage::GLContextAttrs asks[] = {{8, 8, 8, 8, 24, 8}, {8, 8, 8, 8, 32, 16}, {10, 10, 10, 2, 24, 8},
                                        {5, 6, 5, 0, 16, 0}};
  for (const stage::GLContextAttrs& ask : asks) {
    SCOPED_TRACE(desktop::describe(ask));
    std::vector<stage::GLContextAttrs> c = desktop::surfaceCandidates(ask);
    // The least there can be is the request itself and the all-zero entry, which accepts any
    // surface.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(desktop::describe(c.front()), desktop::describe(ask));
    EXPECT_EQ(desktop::describe(c.back()), desktop::describe({0, 0, 0, 0, 0, 0}));
    // Each candidate must differ from the one before, or the same failed attempt would be made
    // twice, and no channel may rise again once lowered.
    for (size_t i = 1; i < c.size(); ++i) {
      SCOPED_TRACE(desktop::describe(c[i]));
      const stage::GLContextAttrs &a = c[i - 1], &b = c[i];
      EXPECT_NE(desktop::describe(a), desktop::describe(b));
      EXPECT_TRUE(b.red <= a.red && b.green <= a.green && b.blue <= a.blue && b.alpha <= a.alpha &&
                  b.depth <= a.depth && b.stencil <= a.stencil);
    }
  }
  // An over-ask comes down to the common 8/24/8 surface before anything else is given up.
  std::vector<stage::GLContextAttrs> c = desktop::surfaceCandidates({8, 8, 8, 8, 32, 16});
  // Depth 32 and stencil 16 drop to 24 and 8 in one step with the colour and alpha kept; alpha is
  // the next to go.
  EXPECT_EQ(desktop::describe(c[1]), "r8 g8 b8 a8 depth 24 stencil 8");
  EXPECT_EQ(desktop::describe(c[2]), "r8 g8 b8 a0 depth 24 stencil 8");
}

// ---- the mixer on SDL's dummy device ----

class MixerTest : public ::testing::Test {
 protected:
  // The audio driver is not chosen here: each test sets SDL_AUDIODRIVER itself before it opens the
  // mixer, because SDL reads it when audio starts.
  void SetUp() override {
    stage::setLogSink([this](stage::LogLevel, const std::string& tag, const std::string& text) {
      lines.push_back(tag + ": " + text);
    });
    stage::setAssetsFolder(SALON_TEST_ASSETS_DIR);
  }
  // The sink captures this fixture, so it has to be removed before the fixture is destroyed. A
  // mixer local to a test is already gone by now, and anything it logged on the way out still
  // reached the list.
  void TearDown() override {
    stage::setLogSink(nullptr);
    unsetenv("SDL_AUDIODRIVER");
  }
  size_t linesWith(const std::string& part) const {
    size_t n = 0;
    // Each line counts once however often the text occurs in it: the comparison adds 0 or 1.
    for (auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

TEST_F(MixerTest, EffectsAreDecodedOnceAndGetTheirOwnHandlesAndChannels) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  desktop::MixerAudio audio;
  ASSERT_TRUE(audio.open()) << (lines.empty() ? "" : lines.front());
  // The same file is played twice with different settings. The decoded sound is shared, while the
  // handle and the channel belong to each play.
  unsigned a = audio.playEffect("Plybtn.mp3", true, 1, 0, 1);
  unsigned b = audio.playEffect("Plybtn.mp3", true, 1, -0.5f, 0.5f);
  EXPECT_EQ(audio.effectsDecoded(), 1u);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  int ca = audio.channelOf(a), cb = audio.channelOf(b);
  EXPECT_GE(ca, 0);
  EXPECT_GE(cb, 0);
  EXPECT_NE(ca, cb);
  audio.playBackgroundMusic("BG_sound.mp3", true);
  audio.setBackgroundMusicVolume(0);
  audio.pauseBackgroundMusic();
  audio.resumeBackgroundMusic();
  audio.stopAllEffects();
  // A handle whose sound has been stopped maps to -1, the same answer as for one that never got a
  // channel.
  EXPECT_EQ(audio.channelOf(a), -1);
  EXPECT_EQ(audio.channelOf(b), -1);
  // Lines about a file put its name in quotes, so any quote in the log means a file failed.
  EXPECT_EQ(linesWith("\""), 0u) << "no file should have failed";
}

// Callers get a distinct nonzero handle even when nothing can be heard, so they need no special
// case for a missing file. The failure is remembered for effects and music alike, which keeps a
// sound played over and over from filling the log.
TEST_F(MixerTest, AMissingSoundIsSaidOnceAndStillGetsAHandle) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  desktop::MixerAudio audio;
  ASSERT_TRUE(audio.open());
  unsigned a = audio.playEffect("No_Such_Sound.mp3", false, 1, 0, 1);
  unsigned b = audio.playEffect("No_Such_Sound.mp3", false, 1, 0, 1);
  audio.playBackgroundMusic("No_Such_Music.mp3", true);
  audio.playBackgroundMusic("No_Such_Music.mp3", true);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(audio.channelOf(a), -1);
  EXPECT_EQ(linesWith("No_Such_Sound.mp3"), 1u);
  EXPECT_EQ(linesWith("No_Such_Music.mp3"), 1u);
}

TEST_F(MixerTest, WithoutAnAudioDeviceOneLineAndSilence) {
  // A driver name SDL does not know makes opening fail even on a machine that has sound.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  desktop::MixerAudio audio;
  EXPECT_FALSE(audio.open());
  EXPECT_TRUE(audio.silent());
  unsigned a = audio.playEffect("Plybtn.mp3", false, 1, 0, 1);
  audio.playBackgroundMusic("BG_sound.mp3", true);
  audio.stopAllEffects();
  EXPECT_NE(a, 0u);
  // With no device the file is not even decoded, and the later calls add nothing to the single
  // line logged by the failed open.
  EXPECT_EQ(audio.effectsDecoded(), 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no audio device"), std::string::npos) << lines[0];
}

// The side the sound leans to stays at 255 and the other falls in proportion: a pan of -0.5 gives
// right = 255 * 0.5 = 127.5, rounded to 128. A pan outside -1 to 1 is clamped, so 7 acts as 1.
TEST(DesktopMixer, PanSetsTheFarSideDown) {
  struct {
    float pan;
    int left, right;
  } cases[] = {{-1, 255, 0}, {-0.5f, 255, 128}, {0, 255, 255}, {0.5f, 128, 255}, {1, 0, 255},
               {7, 0, 255}};
  for (auto& c : cases) {
    // Starting from -1, a value no case expects, shows up an output that was never written.
    int l = -1, r = -1;
    desktop::MixerAudio::panVolumes(c.pan, l, r);
    EXPECT_EQ(l, c.left) << c.pan;
    EXPECT_EQ(r, c.right) << c.pan;
  }
}

// ---- screenshots and the renderer's arithmetic ----

TEST(DesktopShot, APngWrittenReadsBackTheSamePixels) {
  const int w = 3, h = 2;
  // Six different colours in two rows, so swapped rows, columns or channels would all show. Every
  // pixel is opaque, so the comparison does not depend on how alpha is treated.
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                               10, 20, 30, 255, 247, 168, 196, 255, 91, 42, 74, 255};
  std::string path = ::testing::TempDir() + "desktop_shot.png";
  std::string error;
  ASSERT_TRUE(desktop::writePng(path, w, h, rgba, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stage::DecodedPicture t;
  ASSERT_TRUE(stage::TextureCache::decodePng(bytes, t, error)) << error;
  EXPECT_EQ(t.width, w);
  EXPECT_EQ(t.height, h);
  EXPECT_EQ(t.pixels, rgba);

  EXPECT_FALSE(desktop::writePng("/no/such/folder/x.png", w, h, rgba, error));
  EXPECT_NE(error.find("/no/such/folder/x.png"), std::string::npos) << error;
  // A 3x2 picture needs 3 * 2 * 4 = 24 bytes; a buffer of another size is refused.
  EXPECT_FALSE(desktop::writePng(path, w, h, {1, 2, 3}, error));
}

TEST(DesktopRenderer, QuadAreaCountsCoveredWorldPixels) {
  // Corners go in the order (x0, y0), (x1, y0), (x0, y1), (x1, y1): row by row, not around the
  // edge. The area relies on that order; for the second quad it is 20 * 5 = 100.
  auto quad = [](float x0, float y0, float x1, float y1) {
    std::array<stage::QuadVertex, 4> q{};
    q[0].x = x0, q[0].y = y0, q[1].x = x1, q[1].y = y0, q[2].x = x0, q[2].y = y1, q[3].x = x1,
    q[3].y = y1;
    return q;
  };
  EXPECT_FLOAT_EQ(stage::quadArea(quad(0, 0, 768, 1024).data()), 768.0f * 1024.0f);
  EXPECT_FLOAT_EQ(stage::quadArea(quad(10, 20, 30, 25).data()), 100.0f);
  EXPECT_FLOAT_EQ(stage::quadArea(quad(5, 5, 5, 50).data()), 0.0f) << "scaled to nothing";
}

TEST(DesktopFade, StandsAtItsDarkestOnlyWhereTheNextScreenWouldShowWithoutItsPages) {
  stage::SceneManager& manager = stage::SceneManager::instance();
  // The manager is shared by the whole process, so it is emptied before the test and again at its
  // end.
  manager.reset();
  // A scene has to be running first, so that the fade has something to fade out from.
  manager.runWithScene(stage::Scene::create());
  stage::Ref<stage::TransitionFade> fade = stage::TransitionFade::create(1.0f, stage::Scene::create());
  manager.replaceScene(fade);
  // The fade lasts 1 second, so its middle is at 0.5, and this leaves it 0.125 short of that.
  manager.drawFrame(0.375f);  // times a float holds exactly
  ASSERT_EQ(fade->elapsed(), 0.375f);
  struct Case {
    double dt;
    bool pending;
    double held;
    bool holds;
    const char* why;
  } cases[] = {
      {0.25, true, 0, true, "this frame would show the next screen, still decoding"},
      {0.125, true, 0, true, "landing on the middle itself shows the next screen"},
      {0.25, false, 0, false, "its pages are in"},
      {0.0625, true, 0, false, "the frame stays in the first half"},
      {0.25, true, 0.5, true, "it has not waited long"},
      {0.25, true, desktop::kMaxFadeHoldSeconds, false, "it has waited long enough: the renderer waits"},
  };
  // Asking does not move the fade, so every case starts at 0.375. With dt 0.125 it would reach
  // exactly 0.5, which already counts as showing the next screen; with 0.0625 it gets only to
  // 0.4375 and need not wait. A hold also needs pages still pending and a wait shorter than
  // kMaxFadeHoldSeconds, the limit itself being too long.
  for (const Case& c : cases)
    EXPECT_EQ(desktop::holdFadeAtDarkest(*fade, c.dt, c.pending, c.held), c.holds) << c.why;
  // Held, it goes to the middle, where only its colour shows, and stays there.
  EXPECT_EQ(desktop::fadeStepToDarkest(*fade), 0.125f);
  manager.drawFrame(desktop::fadeStepToDarkest(*fade));
  EXPECT_EQ(fade->overlayOpacity(), 255);
  // At the middle the step is 0, so frames can go on being drawn without the fade advancing.
  EXPECT_EQ(desktop::fadeStepToDarkest(*fade), 0.0f);
  EXPECT_TRUE(desktop::holdFadeAtDarkest(*fade, 0.25, true, 0.1)) << "standing at the middle, still waiting";
  EXPECT_FALSE(desktop::holdFadeAtDarkest(*fade, 0.25, false, 0.1)) << "standing at the middle, pages in";
  manager.drawFrame(0.125f);  // the next screen is on show: nothing to wait for any more
  // The fade is now at 0.625, past the middle, and pending pages no longer hold it.
  EXPECT_FALSE(desktop::holdFadeAtDarkest(*fade, 0.25, true, 0));
  manager.reset();
}


// ---- sharing the cores ----

TEST(DesktopCpuShare, SoftwareGlGetsTwoSharesPerCoreOfThoseThisProcessMayUse) {
  // Two threads per core, kept between 2 and 16: 3 cores give 6, 15 would give 30 and are cut to
  // 16, and an unknown count of 0 still gives 2.
  struct Case {
    int cores, threads;
  } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 6}, {8, 16}, {15, 16}, {64, 16}};
  for (const Case& c : cases) EXPECT_EQ(desktop::softwareRasterThreads(c.cores), c.threads) << c.cores << " cores";

  // The cores counted are the affinity's (taskset), not the machine's.
  int onOneCore = 0;
  // Affinity set with id 0 applies to the calling thread alone, so a short-lived thread is pinned
  // and the test's own thread keeps its cores. If pinning is refused, the count stays 0 and the
  // check after the join fails.
  std::thread([&onOneCore] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) onOneCore = desktop::usableCores();
  }).join();
  EXPECT_EQ(onOneCore, 1);

  const char* before = std::getenv("LP_NUM_THREADS");
  // The value is copied because the pointer from getenv may not survive the changes below; after
  // them the pointer is used only to tell whether the variable was set.
  std::string saved = before ? before : "";
  unsetenv("LP_NUM_THREADS");
  desktop::shareSoftwareRasterising();
  const char* set = std::getenv("LP_NUM_THREADS");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(std::string(set), std::to_string(desktop::softwareRasterThreads(desktop::usableCores())));
  setenv("LP_NUM_THREADS", "3", 1);
  desktop::shareSoftwareRasterising();
  EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3") << "the user's own setting stands";
  // Puts the environment back as it was, including not set at all, since later tests in this
  // process read the same variables.
  if (before) setenv("LP_NUM_THREADS", saved.c_str(), 1);
  else unsetenv("LP_NUM_THREADS");
}

TEST(DesktopCpuShare, OnlyTheThreadThatGivesWayGoesBehindTheFrames) {
  int policy = -1;
  bool gaveWay = false;
  // The policy is changed and read inside a thread of its own, because id 0 means the calling
  // thread. It ends with the join, so the idle policy does not stay on the thread that runs the
  // other tests.
  std::thread([&] {
    gaveWay = desktop::giveWayToFrames();
    policy = sched_getscheduler(0);
  }).join();
  EXPECT_TRUE(gaveWay);
  EXPECT_EQ(policy, SCHED_IDLE);
  // The test's own thread must still have the normal policy; otherwise the frames would be put
  // behind other work along with the decoders.
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the calling thread only, not the process";
}

}  // namespace

#else
// Without the desktop front end this one test reports itself as skipped, so the gap is visible in
// the results.
TEST(DesktopParts, NotBuilt) { GTEST_SKIP() << "the desktop front end is not part of this build"; }
#endif
