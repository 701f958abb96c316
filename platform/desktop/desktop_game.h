// Desktop front end: the game in a real window, with GL ES drawing and real sound.
//
// One object does it all for one run: it opens the display (SDL2), makes the window and its
// GL ES 2 surface when the game asks for its GL view, feeds window events to the engine as
// touches and lifecycle calls, draws each frame with the shared GL renderer, plays sound
// through SDL2_mixer and logs advertisement requests. Every sound, advertisement, log line and
// scene change is recorded as for the headless runner, so a script (platform/common/script.h)
// sees the same dump. Scripted touches and lifecycle commands go through the window's own
// event queue; `wait S` plays S seconds of real time; `shot FILE.png` writes what the window
// shows. Frames follow vsync where the driver has it, else the clock at the app's animation
// interval.
// A script (a file, or "-" for standard input) is the whole session: the program ends with
// its last line as with `quit`.
// Exit status of run(): 0 after a normal quit, 1 when no window or GL surface can be made or
// the GL driver is unusable ("no usable OpenGL ES 2 driver: …"), 2 after a bad script line or
// an unwritable screenshot.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "engine/audio.h"
#include "engine/platform.h"
#include "engine/redraw.h"
#include "engine/render/draw_list.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/stats_overlay.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/desktop/input.h"
#include "platform/desktop/mixer_audio.h"
#include "platform/common/events.h"
#include "platform/common/script.h"

namespace stage {
class Node;
class TransitionFade;
}

namespace desktop {

struct Options {
  int width = 576, height = 768;  // window size asked for, in window units
  std::string assets;             // folder of the game's pictures, sounds and particle files
  std::string script;             // script file, empty: just play
  // Pages (default), or loose PNGs trimmed one by one / whole (for measuring what pages save).
  stage::PictureSource pictures = stage::PictureSource::Pages;
  bool frameCap = true;           // false: vsync off and no pacing, as fast as it goes
  // Every frame drawn and swapped; else (with frameCap) only those that change what is shown.
  bool everyFrame = false;
  bool overrideGLAttrs = false;   // ask the surface for glAttrs instead of the game's choice
  stage::GLContextAttrs glAttrs;
  std::string frameLog;           // file for one line of phase timings a frame, empty: none
};

// Surfaces to try for the attributes asked, nearest first: the request itself, then ever
// fewer bits (never more than the one before), last of all whatever the display offers.
// Frame times kept between two dumps for their median (over a minute at 60 frames a second).
inline constexpr size_t kFrameTimesKept = 4096;

// Bytes of new page textures made in a frame of a fade's first half; bigger ones wait for its
// darkest frames.
inline constexpr size_t kNewTextureBytesFading = 8u << 20;
// Longest a fade stands at its darkest waiting for the next screen's pages, in seconds.
inline constexpr double kMaxFadeHoldSeconds = 1.0;
// The most a script's settle runs frames waiting for a fade and the pages it waits for.
inline constexpr double kMaxSettleSeconds = 20.0;
// Whether a fade stands at its darkest this frame instead of advancing by dt seconds: the frame
// would cross its middle (the next screen would be drawn), or it stands there already, while
// pages are still being decoded (picturesPending), and it has waited less than
// kMaxFadeHoldSeconds (heldSeconds) so far. It steps to the middle itself (fadeStepToDarkest),
// where the screen is only the fade's colour: such frames cost next to nothing, and the
// decoders have the cores.
bool holdFadeAtDarkest(const stage::TransitionFade& fade, double dt, bool picturesPending,
                       double heldSeconds);
// The step that takes the fade to its middle from where it is (0 when it stands there).
float fadeStepToDarkest(const stage::TransitionFade& fade);

std::vector<stage::GLContextAttrs> surfaceCandidates(const stage::GLContextAttrs& asked);
// "r8 g8 b8 a8 depth 24 stencil 8".
std::string describe(const stage::GLContextAttrs& a);

class DesktopGame : public stage::Platform, stage::AdBridge, InputSink, frontend::ScriptHost {
 public:
  explicit DesktopGame(Options options);
  ~DesktopGame() override;
  DesktopGame(const DesktopGame&) = delete;
  DesktopGame& operator=(const DesktopGame&) = delete;

  // Starts SDL's video; false with a reason ("no display: …") when there is no display.
  bool openDisplay(std::string& error);
  // Launches the game and plays until quit; returns the exit status.
  int run();

  // stage::Platform
  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override;
  stage::Audio& audio() override { return audio_; }
  stage::AdBridge& ads() override { return ads_; }
  uint32_t randomSeed() override;

  // frontend::ScriptHost: through the window's event queue, in real time.
  void wait(double seconds) override;
  void touch(Phase phase, stage::Vec2 world) override;
  void background() override;
  void foreground() override;
  std::string dumpJson() override;
  double time() const override { return clock(); }
  std::vector<frontend::Event> takeNewEvents() override { return log_.takeNew(); }
  bool extraCommand(const std::vector<std::string>& words, std::string& error) override;

 private:
  // stage::AdBridge: the desktop shows no advertisements; it says what was asked.
  void showBanner(int which) override;
  void showFullscreen() override;
  // InputSink: into the engine.
  void touchBegan(int id, stage::Vec2 world) override;
  void touchMoved(int id, stage::Vec2 world) override;
  void touchEnded(int id, stage::Vec2 world) override;
  void touchCancelled(int id, stage::Vec2 world) override;
  void enterBackground() override;
  void enterForeground() override;

  double clock() const;  // seconds since the game object was made
  int runScriptFile();
  void processEvents();
  void frame();
  // The frame's dt, or the step to a fade's middle while it waits there for the next screen's
  // pages; also sets how much the renderer may send up and make in this frame.
  float fadeStep(float dt);
  // A resident page is still decoding or arriving, or its rows are still going up to the GPU.
  bool pagesComing();
  void settle();  // the script's settle: frames until no fade runs and no page is coming
  // The flash and the statistics over the game's frame, as they would be drawn now.
  void composeOverlays();
  void drawScene();
  // Waits for the next frame's time; `swapped`: the frame was swapped (with vsync that waited).
  void pace(bool swapped);
  void updateSizes();
  stage::Size shownWorld() const;
  void followShownWorld();
  int closeFrameLog(int status);  // flushes and closes it; a failed write makes status 2
  void toggleFullscreen();
  void pushMouse(Uint32 type, stage::Vec2 world);
  void pushWindowEvent(Uint8 what);
  bool writeShot(const std::string& file, std::string& error);
  void savePhoto();

  Options options_;
  bool videoOpen_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string surfaceError_;
  stage::Ref<stage::GLView> view_;
  int drawableWidth_ = 0, drawableHeight_ = 0;
  int windowWidth_ = 0, windowHeight_ = 0;
  stage::GLRenderer renderer_;
  stage::DrawList overlay_, flash_;
  // The frame last shown: a frame that would show the same is not drawn (unless everyFrame).
  stage::RedrawCheck redraw_;
  uint64_t start_ = 0;
  MixerAudio mixer_;
  frontend::EventLog log_{[this] { return clock(); }};
  frontend::RecordingAudio audio_{log_, &mixer_};
  frontend::RecordingAds ads_{log_, this};
  InputTranslator input_{*this};
  bool quit_ = false;
  bool scripted_ = false;

  double lastFrame_ = 0, nextFrame_ = 0;
  double frameEnd_ = 0, longestFrame_ = 0;  // busy time of a frame, its input included
  // Busy times of the frames since the last dump (at most kFrameTimesKept), for their median.
  std::vector<float> frameTimes_;
  std::FILE* frameLog_ = nullptr;
  bool vsync_ = false;
  // Start-up frames that showed only the clear colour while the first screen's pages decoded.
  bool holdingFirstScreen_ = false;
  uint64_t heldFrames_ = 0;
  // Frames a fade stood at its darkest while the next screen's pages decoded (since the last
  // dump), and how long the fade on show has stood so far.
  uint64_t fadeHeldFrames_ = 0;
  const stage::Scene* heldFade_ = nullptr;
  double fadeHeldSeconds_ = 0;
  // F12's flash: the clock time it began (negative: none yet), and the frames that showed it
  // since the last dump.
  double flashStart_ = -1;
  uint64_t flashFrames_ = 0;
  uint64_t frames_ = 0;
  // Figures since the previous dump, and for the on-screen statistics.
  uint64_t dumpFrames_ = 0;
  uint64_t dumpDrawnFrames_ = 0;  // of those, the frames drawn and swapped
  // Since the last dump: most GL draw calls in a frame (settled, and while a fade runs), and
  // the most page texture memory alive at the end of a frame.
  size_t mostDrawCalls_ = 0, mostDrawCallsFading_ = 0, peakTextureBytes_ = 0;
  double dumpWall_ = 0, dumpCpu_ = 0;
  double statsWall_ = 0;
  uint64_t statsFrames_ = 0;
  stage::FrameStatsFigures figures_{};
};

}  // namespace desktop
