// Web front end: the game in a browser page, on a WebGL 1 canvas, with Web Audio.
//
// Does: makes the WebGL context on the page's canvas (#canvas) when the game asks for its GL
// view, runs one frame per animation frame of the browser with the real time step, draws the
// scene manager's draw list with the shared GL ES 2 renderer, turns the mouse and touches into
// the engine's touches, and page visibility into background / foreground. Every sound,
// advertising, log and scene call is recorded (platform/common/events.h), so the page's
// salon.dump() prints the same JSON as the headless runner, and salon.script() runs the same
// commands. While pictures are still downloading it tells the page, each frame, the screen on
// show, the picture families asked for but not here yet, and whether the game waits for them
// (page_bridge.h), so the page fetches those first and shows its wait.
// An animation frame whose picture would be the one on show draws nothing: with WebGL's
// preserveDrawingBuffer off the browser keeps showing the last frame drawn, but reading the
// canvas then gives nothing, so the page asks for a frame (salon_redraw) before it copies one.
// Visible size: the canvas's size in device pixels when the game starts, always 3:4 portrait
// (the page keeps it so). Later resizes only change how many pixels show that world; the world
// itself, and so every screen's layout, stays as it started.
// Script time: `wait S` advances the game at once by frames of exactly 1/60 s (nothing is
// drawn in between), so a script gives the same result however fast the browser is.
// Does not: load assets (the page's loader puts them in the virtual file system, /assets).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/redraw.h"
#include "engine/render/gl_renderer.h"
#include "platform/common/dump.h"
#include "platform/common/events.h"
#include "platform/common/fingers.h"
#include "platform/common/frame_step.h"
#include "platform/common/script.h"
#include "platform/web/web_audio.h"

namespace web {

// Advertising requests are only noted on the browser's console: there are no ads on the web.
class ConsoleAds : public stage::AdBridge {
 public:
  void showBanner(int which) override;
  void showFullscreen() override;
};

class WebGame : public stage::Platform, public frontend::ScriptHost {
 public:
  static constexpr double kScriptFrame = 1.0 / 60.0;

  explicit WebGame(std::string assetsDir);
  ~WebGame() override;

  // Starts the game as a device would, then registers the input and page callbacks.
  bool start();
  // One animation frame of the browser: `seconds` of real time passed since the last one.
  void tick(double seconds);
  // Every picture file the page downloads is in the file system now.
  void picturesArrived();
  // Frames drawn since the start: an animation frame that would show what the canvas shows
  // already draws nothing (the browser keeps the last frame on show), unless everyFrame.
  uint64_t framesDrawn() const { return redraw_.drawnFrames(); }
  // Animation frames run since the start.
  uint64_t frames() const { return frames_; }
  // The next animation frame draws, whatever it shows (the page copies the canvas after it).
  void redrawNext() { redraw_.forget(); }
  void setEveryFrame(bool on) { everyFrame_ = on; }
  // Gives up waiting for the pictures on show: back to the activity menu (or, when it was the
  // menu that waited, the home screen), through the usual fade.
  void leaveWait();

  // Input, in CSS pixels of the page (client coordinates).
  void mouseDown(double clientX, double clientY);
  // held: whether the main button is still down (it may have come up outside the page).
  void mouseMove(double clientX, double clientY, bool held);
  void mouseUp(double clientX, double clientY);
  void touchStart(long id, double clientX, double clientY);
  void touchMove(long id, double clientX, double clientY);
  void touchEnd(long id, double clientX, double clientY, bool cancelled);
  void pageVisible(bool visible);
  // The browser took the WebGL context away / gave it back.
  void contextLost();
  void contextRestored();

  // A point of the page (client coordinates, CSS pixels) in world coordinates.
  stage::Vec2 toWorld(double clientX, double clientY) const;

  // Runs script text line by line; 0, or 2 with the message in error(). Output of dumps goes to
  // output().
  int runScriptText(const std::string& text);
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }

  // frontend::ScriptHost
  void wait(double seconds) override;
  void touch(Phase phase, stage::Vec2 world) override;
  void background() override;
  void foreground() override;
  std::string dumpJson() override;
  // The picture set, the textures alive and the pages decoded, as one line of JSON.
  std::string picturesJson() const;
  double time() const override { return time_; }
  std::vector<frontend::Event> takeNewEvents() override { return log_.takeNew(); }

  // stage::Platform
  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override;
  stage::Audio& audio() override { return audio_; }
  stage::AdBridge& ads() override { return ads_; }
  uint32_t randomSeed() override;

 private:
  void step(double seconds);
  void render();
  // Tells the page what changed since the last frame: the screen, the pictures missing, the wait.
  void tellPage();

  double time_ = 0;
  stage::Size visible_;
  frontend::EventLog log_;
  WebAudio webAudio_;
  ConsoleAds consoleAds_;
  frontend::RecordingAudio audio_;
  frontend::RecordingAds ads_;
  intptr_t context_ = 0;  // the WebGL context, 0 when none could be made
  stage::GLRenderer renderer_;
  stage::RedrawCheck redraw_;
  bool everyFrame_ = false;
  uint64_t frames_ = 0;
  bool rendererReady_ = false;
  bool hidden_ = false;
  bool mouseDown_ = false;
  bool holding_ = false;  // the last frame waited for a picture still being downloaded
  bool decodingHold_ = false;  // what it waited for was only pages still to be decoded here
  bool leaving_ = false;  // on the way back from a wait: the clock runs without those pictures
  bool picturesIn_ = false;
  unsigned filesLanded_ = 0;      // salon_page_files_landed() at the last frame
  bool filesLandedSeen_ = false;
  bool toldWaiting_ = false;
  bool toldFading_ = false;
  std::string toldScreen_, toldMissing_;
  stage::Vec2 lastPoint_;  // of the mouse
  frontend::Fingers fingers_{[](Phase phase, int id, stage::Vec2 p) {
    frontend::deliverTouch(phase, id, p);
  }};
  bool firstFrameTold_ = false;
  double lastFrameMs_ = 0;
  std::string output_, error_;
};

}  // namespace web
