#include "platform/desktop/desktop_game.h"

#include <GLES2/gl2.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/texture_cache.h"
#include "engine/touch.h"
#include "engine/transition.h"
#include "platform/common/command_line.h"
#include "platform/common/dump.h"
#include "platform/common/frame_step.h"
#include "platform/common/json.h"
#include "platform/desktop/cpu_share.h"
#include "platform/desktop/png_file.h"
#include "platform/desktop/x_errors.h"
#include "screens/frame/game_state.h"

namespace desktop {

using stage::Vec2;

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A log line on the terminal, in the engine's form.
void printLine(stage::LogLevel level, const std::string& tag, const std::string& text) {
  std::fprintf(stderr, "%s\n", stage::logLine(level, tag, text).c_str());
}

void setSurfaceAttributes(const stage::GLContextAttrs& a) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
}

stage::GLContextAttrs surfaceAttributes() {
  stage::GLContextAttrs a;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &a.red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &a.green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &a.blue);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a.alpha);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &a.depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &a.stencil);
  return a;
}

const char* glText(GLenum what) {
  const GLubyte* text = glGetString(what);
  return text ? reinterpret_cast<const char*>(text) : "?";
}

bool sameAttrs(const stage::GLContextAttrs& a, const stage::GLContextAttrs& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha &&
         a.depth == b.depth && a.stencil == b.stencil;
}

}  // namespace

std::vector<stage::GLContextAttrs> surfaceCandidates(const stage::GLContextAttrs& asked) {
  std::vector<stage::GLContextAttrs> out;
  auto add = [&out](const stage::GLContextAttrs& a) {
    for (auto& o : out)
      if (sameAttrs(o, a)) return;
    out.push_back(a);
  };
  stage::GLContextAttrs a = asked;
  add(a);
  // What most displays have at most; then give up what a 2D game needs least, one at a time.
  a.depth = std::min(a.depth, 24);
  a.stencil = std::min(a.stencil, 8);
  a.red = std::min(a.red, 8);
  a.green = std::min(a.green, 8);
  a.blue = std::min(a.blue, 8);
  a.alpha = std::min(a.alpha, 8);
  add(a);
  a.alpha = 0;
  add(a);
  a.depth = std::min(a.depth, 16);
  add(a);
  a.stencil = 0;
  add(a);
  a.depth = 0;
  add(a);
  a.red = std::min(a.red, 5);
  a.green = std::min(a.green, 6);
  a.blue = std::min(a.blue, 5);
  add(a);
  add({0, 0, 0, 0, 0, 0});
  return out;
}

bool holdFadeAtDarkest(const stage::TransitionFade& fade, double dt, bool picturesPending,
                       double heldSeconds) {
  double half = fade.duration() / 2.0, at = fade.elapsed();
  bool beforeOrAtMiddle = at < half || fade.overlayOpacity() == 255;
  return picturesPending && heldSeconds < kMaxFadeHoldSeconds && beforeOrAtMiddle && at + dt >= half;
}

float fadeStepToDarkest(const stage::TransitionFade& fade) {
  return static_cast<float>(std::max(0.0, fade.duration() / 2.0 - fade.elapsed()));
}

std::string describe(const stage::GLContextAttrs& a) {
  return stage::format("r%d g%d b%d a%d depth %d stencil %d", a.red, a.green, a.blue, a.alpha,
                       a.depth, a.stencil);
}


DesktopGame::DesktopGame(Options options)
    : options_(std::move(options)),
      start_(SDL_GetPerformanceCounter()) {}

DesktopGame::~DesktopGame() {
  stage::SceneManager::instance().reset();
  delete stage::Application::instance();
  if (context_) {
    SDL_GL_MakeCurrent(window_, context_);
    renderer_.shutdown();
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
  if (frameLog_) std::fclose(frameLog_);
  mixer_.close();
  log_.uninstallEngineHooks();
  if (stage::platform() == this) stage::setPlatform(nullptr);
  if (videoOpen_) SDL_Quit();
}

double DesktopGame::clock() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

uint32_t DesktopGame::randomSeed() { return static_cast<uint32_t>(SDL_GetPerformanceCounter()); }

bool DesktopGame::openDisplay(std::string& error) {
  // The mouse and the touchscreen each speak for themselves; no events made from the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  auto set = [](const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
  };
  // Nothing to connect to: say so plainly instead of letting every video driver try.
  if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // Only the kinds of display the environment names, so a missing one fails plainly.
  if (!set("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, !set("WAYLAND_DISPLAY") ? "x11"
                                      : set("DISPLAY")        ? "x11,wayland"
                                                              : "wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* display = SDL_getenv(set("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY");
    error = stage::format("no display: cannot open \"%s\" (%s)", display ? display : "",
                          SDL_GetError());
    return false;
  }
  videoOpen_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Finding no display, SDL falls back to drawing nowhere; only a user's explicit choice of
  // such a driver counts as a display.
  if (driver && !set("SDL_VIDEODRIVER") &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    error = std::string("no display: SDL found only its \"") + driver + "\" driver";
    return false;
  }
  return true;
}

stage::Ref<stage::GLView> DesktopGame::createGLView(const std::string& title,
                                                    const stage::GLContextAttrs& gameAttrs) {
  if (view_) return view_;
  stage::GLContextAttrs asked = gameAttrs;
  if (options_.overrideGLAttrs) {
    stage::logTagged(stage::LogLevel::Info, "gl", "asking for %s instead of the game's %s",
                     describe(options_.glAttrs).c_str(), describe(gameAttrs).c_str());
    asked = options_.glAttrs;
  }
  std::string firstError;
  stage::GLContextAttrs used;
  XErrorCatcher xErrors;
  for (const stage::GLContextAttrs& c : surfaceCandidates(asked)) {
    setSurfaceAttributes(c);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.width, options_.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (context_) {
      used = c;
      break;
    }
    if (firstError.empty()) firstError = SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (!context_) {
    // The X server's refusal says more than SDL's last word on its fallback.
    xErrors.sync(window_);
    surfaceError_ = "no usable OpenGL ES 2 driver: " + firstError;
    if (!xErrors.error().empty()) surfaceError_ += "; " + xErrors.error();
    stage::logError("%s", surfaceError_.c_str());
    view_ = stage::make<stage::GLView>(title, stage::Size{0, 0});
    return view_;
  }
  if (!sameAttrs(used, asked))
    stage::logTagged(stage::LogLevel::Warn, "gl", "no GL surface with %s (%s); using %s",
                     describe(asked).c_str(), firstError.c_str(), describe(used).c_str());
  SDL_GL_MakeCurrent(window_, context_);
  // A context that the driver could not really make says so only here: no version, or an X
  // error on the way.
  const GLubyte* version = glGetString(GL_VERSION);
  xErrors.sync(window_);
  if (!version || !xErrors.error().empty()) {
    std::string reason = !xErrors.error().empty() ? xErrors.error()
                         : *SDL_GetError()        ? std::string(SDL_GetError())
                                                  : "the context has no GL version";
    surfaceError_ = "no usable OpenGL ES 2 driver: " + reason;
    stage::logError("%s", surfaceError_.c_str());
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    view_ = stage::make<stage::GLView>(title, stage::Size{0, 0});
    return view_;
  }
  vsync_ = options_.frameCap && SDL_GL_SetSwapInterval(1) == 0;
  if (!options_.frameCap) SDL_GL_SetSwapInterval(0);
  stage::logTagged(stage::LogLevel::Info, "gl", "%s on %s, %s, %s", glText(GL_VERSION),
                   glText(GL_RENDERER), describe(surfaceAttributes()).c_str(),
                   vsync_ ? "vsync" : "frames paced by the clock");
  std::string error;
  if (!renderer_.init(error)) {
    surfaceError_ = "the GL renderer cannot start: " + error;
    stage::logError("%s", surfaceError_.c_str());
  }
  view_ = stage::make<stage::GLView>(title, stage::Size{});
  updateSizes();
  stage::TextureCache::instance().chooseSet(drawableWidth_);
  return view_;
}

void DesktopGame::updateSizes() {
  if (!window_) return;
  SDL_GetWindowSize(window_, &windowWidth_, &windowHeight_);
  SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
  // The screen on show keeps the size it was built for, scaled into the window; the next one
  // is built for this.
  if (view_)
    view_->setFrameSize({static_cast<float>(drawableWidth_), static_cast<float>(drawableHeight_)});
  followShownWorld();
}

// The world of the screen on show: what it was built for (the fade shows the old screen up
// to its middle), or the view's when nothing is on show yet.
stage::Size DesktopGame::shownWorld() const {
  stage::SceneManager& manager = stage::SceneManager::instance();
  stage::Size view = manager.getVisibleSize();
  if (!(view.width > 0 && view.height > 0))
    view = {static_cast<float>(drawableWidth_), static_cast<float>(drawableHeight_)};
  stage::Scene* shown = manager.runningScene();
  // The fade's own answer, which its veil is sized by.
  if (shown && shown->isTransition()) return static_cast<const stage::TransitionFade*>(shown)->shownWorld(view);
  if (shown && shown->contentSize().width > 0 && shown->contentSize().height > 0) return shown->contentSize();
  return view;
}

// Window points map to the world on show, so a touch lands where its picture is drawn.
void DesktopGame::followShownWorld() {
  stage::Size world = shownWorld();
  input_.setSizes(windowWidth_, windowHeight_, static_cast<int>(std::lround(world.width)),
                  static_cast<int>(std::lround(world.height)));
}

void DesktopGame::toggleFullscreen() {
  if (!window_) return;
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    stage::logTagged(stage::LogLevel::Warn, "window", "cannot change to %s: %s",
                     full ? "a window" : "full screen", SDL_GetError());
  updateSizes();
}

int DesktopGame::run() {
  // "-" reads the commands from standard input.
  std::ifstream file;
  std::istream* commands = nullptr;
  if (!options_.script.empty()) {
    commands = frontend::openScript(options_.script, file, "salon");
    if (!commands) return 2;
    scripted_ = true;
  }
  frontend::giveBigBlocksBack();
  stage::TextureCache& cache = stage::TextureCache::instance();
  if (cache.assetsRoot() != options_.assets) cache.setAssetsRoot(options_.assets);
  cache.setSource(options_.pictures);
  // Decoding pages runs beside the frames on the same cores (and a software GL's threads): it
  // gives way to them. A fade that needs the pages before they are in waits at its darkest.
  cache.setLoaderThreadStart([] { giveWayToFrames(); });
  stage::setPlatform(this);
  frontend::resetLifecycle();
  // Log lines go to the terminal as well as into the record.
  log_.installEngineHooks([](const frontend::Event& line) {
    printLine(static_cast<stage::LogLevel>(line.level), line.tag, line.text);
  });
  mixer_.open();

  stage::launch();
  if (!context_ || !renderer_.ready()) {
    std::fprintf(stderr, "salon: %s\n",
                 surfaceError_.empty() ? "the game made no window" : surfaceError_.c_str());
    return 1;
  }
  if (!options_.frameLog.empty()) {
    frameLog_ = std::fopen(options_.frameLog.c_str(), "w");
    if (!frameLog_) {
      std::fprintf(stderr, "salon: cannot write the frame log \"%s\": %s\n", options_.frameLog.c_str(),
                   std::strerror(errno));
      return 2;
    }
    std::fputs("# t input_ms update_ms draw_ms swap_ms frame_ms gl_draw_calls uploaded_bytes fading screen\n",
               frameLog_);
  }
  lastFrame_ = nextFrame_ = statsWall_ = dumpWall_ = frameEnd_ = clock();
  dumpCpu_ = cpuSeconds();

  if (scripted_) {
    // The script is the whole session: its end, like `quit`, ends the program.
    frontend::ScriptOptions script;
    script.errorPrefix = "salon: ";
    script.stop = [this] { return quit_; };
    int status = frontend::runScript(*this, *commands, std::cout, std::cerr, script);
    return closeFrameLog(status);
  }
  // Without a script the game simply plays.
  while (!quit_) {
    processEvents();
    if (!quit_) frame();
  }
  return closeFrameLog(0);
}

// The frame log is written through a buffer: a full disk shows only when it is flushed.
int DesktopGame::closeFrameLog(int status) {
  if (!frameLog_) return status;
  errno = 0;
  bool failed = std::fflush(frameLog_) != 0 || std::ferror(frameLog_);
  int why = errno;
  failed = std::fclose(frameLog_) != 0 || failed;
  if (!why) why = errno;
  frameLog_ = nullptr;
  if (!failed) return status;
  std::fprintf(stderr, "salon: cannot write the frame log \"%s\": %s\n", options_.frameLog.c_str(),
               why ? std::strerror(why) : "a write failed");
  return status ? status : 2;
}

void DesktopGame::processEvents() {
  followShownWorld();
  // SDL ends a poll at the mark it leaves at the end of the queue; a wait that only looked
  // (the background's) leaves one behind, and what was queued after it would wait for the
  // next poll: the script's foreground, or its touch, one command late.
  SDL_FlushEvent(SDL_POLLSENTINEL);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Uncovered, shown again or resized, the window may have lost the frame it showed.
    if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_MOVED &&
        e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
        e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
      redraw_.forget();
    switch (input_.handle(e)) {
      case WindowCommand::Quit: quit_ = true; break;
      case WindowCommand::ToggleFullscreen: toggleFullscreen(); break;
      case WindowCommand::Resized: updateSizes(); break;
      case WindowCommand::SavePhoto: savePhoto(); break;
      case WindowCommand::None: break;
    }
  }
}

void DesktopGame::composeOverlays() {
  stage::SceneManager& manager = stage::SceneManager::instance();
  stage::Size world = shownWorld();
  flash_.clear();
  // A photo was taken: the window flashes white and fades back, so the grown-up sees it.
  constexpr double kFlashSeconds = 0.35;
  if (double since = clock() - flashStart_; flashStart_ >= 0 && since < kFlashSeconds) {
    stage::Color4 c{255, 255, 255, static_cast<uint8_t>(200 * (1 - since / kFlashSeconds))};
    stage::QuadVertex q[4] = {{0, 0, 0, 1, c},
                              {world.width, 0, 1, 1, c},
                              {0, world.height, 0, 0, c},
                              {world.width, world.height, 1, 0, c}};
    flash_.addQuad(nullptr, nullptr, stage::BlendMode::Normal, q);
  }
  overlay_.clear();
  if (manager.isDisplayStats()) stage::addStatsOverlay(overlay_, world, figures_);
}

void DesktopGame::drawScene() {
  stage::SceneManager& manager = stage::SceneManager::instance();
  renderer_.beginFrame(shownWorld(), drawableWidth_, drawableHeight_);
  renderer_.draw(manager.drawList());
  if (flash_.quadCount() > 0) {
    renderer_.draw(flash_);
    ++flashFrames_;
  }
  renderer_.draw(overlay_);
}

void DesktopGame::frame() {
  double now = clock();
  // A stall (a window being dragged, a slow disk) must not fast-forward every action at once.
  auto dt = static_cast<float>(frontend::frameStep(now - lastFrame_));
  lastFrame_ = now;
  if (!scripted_) log_.clear();  // nobody will ask for a dump
  if (input_.inBackground()) {
    // Nothing to show while minimised: sleep until something happens.
    SDL_WaitEventTimeout(nullptr, 50);
    return;
  }
  stage::SceneManager& manager = stage::SceneManager::instance();
  uint64_t uploadedBefore = renderer_.stats().uploadedBytes;
  if (!holdingFirstScreen_) manager.drawFrame(fadeStep(dt));
  double updated = clock();
  // At start-up nothing else is on show to cover the first screen's decoding, so instead of one
  // long frame the window shows the clear colour, and the screen's clock stands still, until
  // its pages are in.
  bool nothingShownYet = frames_ == heldFrames_;
  holdingFirstScreen_ = nothingShownYet && renderer_.stillNeeds(manager.drawList()).wouldWait();
  bool draw = true;
  if (holdingFirstScreen_) {
    renderer_.beginFrame(manager.getVisibleSize(), drawableWidth_, drawableHeight_);
    ++heldFrames_;
    redraw_.forget();
  } else {
    composeOverlays();
    // A frame that would show what the window shows already is not drawn: the window keeps it.
    stage::Size world = shownWorld();
    draw = options_.everyFrame || !options_.frameCap ||
           redraw_.needed({&manager.drawList(), &flash_, &overlay_}, world, drawableWidth_, drawableHeight_);
    if (draw) {
      drawScene();
      redraw_.drawn({&manager.drawList(), &flash_, &overlay_}, world, drawableWidth_, drawableHeight_);
    } else {
      renderer_.tend();  // pages still go up, given-back ones still go
    }
  }
  double drawn = clock();
  if (draw) SDL_GL_SwapWindow(window_);
  double swapped = clock();
  longestFrame_ = std::max(longestFrame_, swapped - frameEnd_);
  if (frameTimes_.size() < kFrameTimesKept) frameTimes_.push_back(static_cast<float>(swapped - frameEnd_));
  if (frameLog_) {
    // Where a frame's time went, in ms: the input before it (a tap builds the next screen
    // there), actions and the draw list, the renderer (page uploads included), the swap.
    std::fprintf(frameLog_, "%.4f %.3f %.3f %.3f %.3f %.3f %zu %llu %d %s\n", now,
                 (now - frameEnd_) * 1000, (updated - now) * 1000, (drawn - updated) * 1000,
                 (swapped - drawn) * 1000, (swapped - frameEnd_) * 1000, draw ? renderer_.stats().drawCalls : 0,
                 static_cast<unsigned long long>(renderer_.stats().uploadedBytes - uploadedBefore),
                 frontend::fading() ? 1 : 0,
                 manager.currentScene() ? manager.currentScene()->name().c_str() : "-");
  }
  if (draw) {
    ++dumpDrawnFrames_;
    size_t& most = frontend::fading() ? mostDrawCallsFading_ : mostDrawCalls_;
    most = std::max(most, renderer_.stats().drawCalls);
    peakTextureBytes_ = std::max(peakTextureBytes_, renderer_.stats().textureBytes);
  }
  ++frames_;
  ++dumpFrames_;
  ++statsFrames_;
  double since = now - statsWall_;
  if (since >= 0.5) {
    figures_.fps = static_cast<double>(statsFrames_) / since;
    figures_.frameMilliseconds = since * 1000 / static_cast<double>(statsFrames_);
    figures_.drawCalls = renderer_.stats().drawCalls;
    statsWall_ = now;
    statsFrames_ = 0;
  }
  pace(draw);
  frameEnd_ = clock();
}

bool DesktopGame::pagesComing() { return !renderer_.stillNeeds().allIn(); }

float DesktopGame::fadeStep(float dt) {
  // As in the browser: rather than one frame that waits for the next screen's pages to decode
  // (at 2x on two cores, a tenth of a second and more), the fade stands at its darkest, frames
  // going on, until they are in.
  stage::Scene* running = stage::SceneManager::instance().runningScene();
  renderer_.setStreamBytesPerFrame(stage::kStreamBytesPerFrame);
  renderer_.setNewTextureBytesPerFrame(SIZE_MAX);
  if (!running || !running->isTransition()) {
    heldFade_ = nullptr;
    return dt;
  }
  const auto& fade = *static_cast<const stage::TransitionFade*>(running);
  if (heldFade_ != running) {
    heldFade_ = running;
    fadeHeldSeconds_ = 0;
  }
  // The pages are only looked at in the frame that would cross the middle. At its darkest a
  // frame is only the fade's colour, so the wait lasts until the pages are on the GPU too,
  // sent up more rows a frame: the first frame of the next screen would otherwise send
  // them all at once (at 2x over 30 MB for the wardrobe).
  // Before that, making a big page's texture (20 ms at 2x for the wardrobe's largest) waits
  // for those cheap frames too.
  if (!holdFadeAtDarkest(fade, dt, true, fadeHeldSeconds_) || !pagesComing()) {
    if (fade.elapsed() + dt < fade.duration() / 2.0) renderer_.setNewTextureBytesPerFrame(kNewTextureBytesFading);
    return dt;
  }
  fadeHeldSeconds_ += dt;
  ++fadeHeldFrames_;
  renderer_.setStreamBytesPerFrame(stage::kStreamBytesPerBareFrame);
  return fadeStepToDarkest(fade);
}

void DesktopGame::pace(bool swapped) {
  // With vsync the swap itself waits for the screen; without, or when nothing was swapped, the
  // clock keeps the pace.
  if (!options_.frameCap) return;
  if (vsync_ && swapped) {
    nextFrame_ = clock();
    return;
  }
  double interval = 1.0 / 60;
  if (stage::Application* app = stage::Application::instance())
    interval = std::clamp(static_cast<double>(app->animationInterval()), 1.0 / 500, 1.0);
  nextFrame_ += interval;
  double now = clock();
  if (nextFrame_ > now) {
    std::this_thread::sleep_for(std::chrono::duration<double>(nextFrame_ - now));
  } else if (now - nextFrame_ > interval) {
    nextFrame_ = now;  // fell behind: count again from now instead of rushing to catch up
  }
}

bool DesktopGame::writeShot(const std::string& file, std::string& error) {
  // The last frame's list drawn once more into the back buffer is what the window shows.
  drawScene();
  std::vector<uint8_t> pixels;
  stage::GLRenderer::readPixels(drawableWidth_, drawableHeight_, pixels);
  return writePng(file, drawableWidth_, drawableHeight_, pixels, error);
}

// F12: a photo of what the window shows, for the grown-up, in the user's pictures folder.
void DesktopGame::savePhoto() {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) folder = pictures;
  if (folder.empty()) folder = fs::path(g_get_home_dir()) / "Pictures";
  std::error_code made;
  fs::create_directories(folder, made);
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path file = folder / (std::string("salon-") + stamp + ".png");
  for (int n = 2; fs::exists(file); ++n)
    file = folder / (std::string("salon-") + stamp + "-" + std::to_string(n) + ".png");
  std::string error;
  if (writeShot(file.string(), error)) {
    stage::logTagged(stage::LogLevel::Info, "salon", "photo saved to %s", file.c_str());
    flashStart_ = clock();
  } else {
    stage::logTagged(stage::LogLevel::Error, "salon", "no photo saved: %s", error.c_str());
  }
}

// ---- advertisements and input into the engine ----

// Printed only: the record has each request already, as an "ad" event, as on every front end.
void DesktopGame::showBanner(int which) {
  printLine(stage::LogLevel::Info, "ads",
            stage::format("banner %d asked for (no advertisements on the desktop)", which));
}
void DesktopGame::showFullscreen() {
  printLine(stage::LogLevel::Info, "ads",
            "full-screen advertisement asked for (none on the desktop)");
}

// The same delivery as every front end: nothing while in the background.
void DesktopGame::touchBegan(int id, Vec2 p) { frontend::deliverTouch(Phase::Down, id, p); }
void DesktopGame::touchMoved(int id, Vec2 p) { frontend::deliverTouch(Phase::Move, id, p); }
void DesktopGame::touchEnded(int id, Vec2 p) { frontend::deliverTouch(Phase::Up, id, p); }
void DesktopGame::touchCancelled(int id, Vec2 p) { frontend::deliverTouch(Phase::Cancel, id, p); }

void DesktopGame::enterBackground() {
  frontend::enterBackground(log_);
}

void DesktopGame::enterForeground() {
  frontend::enterForeground(log_);
  lastFrame_ = nextFrame_ = clock();  // the time away is not game time
}

// ---- the script's way in: the same event queue as the mouse, real time ----

void DesktopGame::wait(double seconds) {
  double until = clock() + seconds;
  while (!quit_ && clock() < until) {
    processEvents();
    if (!quit_) frame();
  }
}

// A real-time wait can end mid-fade on a loaded machine (the game's clock gives way to slow
// frames); a script that looks at a screen settles first: frames go on until no fade runs and
// no page of the screen is still decoding or going up, at most kMaxSettleSeconds.
void DesktopGame::settle() {
  double until = clock() + kMaxSettleSeconds;
  while (!quit_ && (frontend::fading() || pagesComing()) && clock() < until) {
    processEvents();
    if (!quit_) frame();
  }
}

void DesktopGame::pushMouse(Uint32 type, Vec2 world) {
  Vec2 w = input_.worldToWindow(world);
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = SDL_GetWindowID(window_);
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = static_cast<Sint32>(std::lround(w.x));
    e.motion.y = static_cast<Sint32>(std::lround(w.y));
  } else {
    e.button.windowID = SDL_GetWindowID(window_);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround(w.x));
    e.button.y = static_cast<Sint32>(std::lround(w.y));
  }
  e.common.timestamp = SDL_GetTicks();
  SDL_PushEvent(&e);
}

void DesktopGame::pushWindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window_);
  e.window.event = what;
  e.common.timestamp = SDL_GetTicks();
  SDL_PushEvent(&e);
}

void DesktopGame::touch(Phase phase, Vec2 world) {
  // What the window said before this touch comes first: the pointer entering the window as it
  // opens must not count as the script's.
  processEvents();
  switch (phase) {
    case Phase::Down: pushMouse(SDL_MOUSEBUTTONDOWN, world); break;
    case Phase::Move: pushMouse(SDL_MOUSEMOTION, world); break;
    case Phase::Up: pushMouse(SDL_MOUSEBUTTONUP, world); break;
    case Phase::Cancel:
      // A drag cut off where the script says, with no move there first (as the runner and
      // the page): what is queued goes first.
      processEvents();
      input_.cancelMouse(world);
      return;
  }
  processEvents();  // handled now, so the script's next line sees the result
}

void DesktopGame::background() {
  pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  processEvents();
}

void DesktopGame::foreground() {
  pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  processEvents();
  // Shown at once, not at the script's next command.
  if (!quit_ && !input_.inBackground()) frame();
}

bool DesktopGame::extraCommand(const std::vector<std::string>& words, std::string& error) {
  if (!words.empty() && words[0] == "settle") {
    if (words.size() != 1) {
      error = "settle takes nothing after it";
      return true;
    }
    settle();
    return true;
  }
  if (words.empty() || words[0] != "shot") return false;
  if (words.size() != 2) {
    error = "shot needs one file name";
    return true;
  }
  writeShot(words[1], error);
  return true;
}

namespace {
const char* pictureSourceName(stage::PictureSource s) {
  return s == stage::PictureSource::Pages ? "pages" : s == stage::PictureSource::Single ? "single" : "whole";
}
// Median of the frames' busy times, in ms; 0 without frames.
double medianMs(std::vector<float> times) {
  if (times.empty()) return 0;
  auto mid = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), mid, times.end());
  double m = *mid;
  if (times.size() % 2 == 0) m = (m + *std::max_element(times.begin(), mid)) / 2;
  return m * 1000;
}
// Resident memory of the process (Linux), 0 where it cannot be told.
size_t residentSetBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  long page = sysconf(_SC_PAGESIZE);  // 4 KiB on most machines, 16 or 64 KiB on some ARM ones
  return page > 0 ? resident * static_cast<size_t>(page) : 0;
}
}  // namespace

std::string DesktopGame::dumpJson() {
  stage::SceneManager& manager = stage::SceneManager::instance();
  size_t dropped = log_.takeDropped();
  std::string s = frontend::dumpJson(clock(), manager.getVisibleSize(), log_.takeNew(),
                                     salon::sharedStateTable, dropped);
  // The desktop's own figures: the frame last drawn, and the time since the previous dump.
  // (The shared "draw_calls" counts the draw list's batches; "gl_draw_calls" the GL calls.)
  stage::Scene* running = manager.runningScene();
  bool fading = running && running->isTransition();
  double now = clock(), cpu = cpuSeconds(), wall = now - dumpWall_;
  const stage::RendererStats& r = renderer_.stats();
  int ww = 0, wh = 0;
  if (window_) SDL_GetWindowSize(window_, &ww, &wh);
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string extra =
      "\"fade\": " +
      std::to_string(fading ? static_cast<stage::TransitionFade*>(running)->overlayOpacity() : 0) +
      ", \"gl_draw_calls\": " + std::to_string(r.drawCalls) +
      ", \"quads\": " + std::to_string(r.quads) +
      ", \"textures\": " + std::to_string(r.textures) +
      ", \"texture_bytes\": " + std::to_string(r.textureBytes) +
      ", \"frame_texture_bytes\": " + std::to_string(r.frameTextureBytes) +
      ", \"trimmed\": " + flag(stage::TextureCache::instance().source() != stage::PictureSource::SingleWhole) +
      ", \"pictures\": \"" + pictureSourceName(stage::TextureCache::instance().source()) + "\"" +
      ", \"density\": " + std::to_string(stage::TextureCache::instance().density()) +
      ", \"blended_pixels\": " + std::to_string(r.blendedPixels) +
      ", \"uploaded_bytes\": " + std::to_string(r.uploadedBytes) +
      ", \"cache_bytes\": " + std::to_string(stage::TextureCache::instance().residentBytes()) +
      ", \"cache_pages\": " + std::to_string(stage::TextureCache::instance().residentPages().size()) +
      ", \"decoded_bytes\": " + std::to_string(stage::TextureCache::instance().decodedBytesTotal()) +
      ", \"rss_bytes\": " + std::to_string(residentSetBytes()) +
      ", \"longest_frame_ms\": " + frontend::jsonNumber(longestFrame_ * 1000) +
      ", \"median_frame_ms\": " + frontend::jsonNumber(medianMs(frameTimes_)) +
      ", \"most_gl_draw_calls\": " + std::to_string(mostDrawCalls_) +
      ", \"most_gl_draw_calls_fading\": " + std::to_string(mostDrawCallsFading_) +
      ", \"peak_texture_bytes\": " + std::to_string(peakTextureBytes_) +
      ", \"frames\": " + std::to_string(dumpFrames_) +
      ", \"drawn_frames\": " + std::to_string(dumpDrawnFrames_) +
      ", \"held_frames\": " + std::to_string(heldFrames_) +
      ", \"fade_held_frames\": " + std::to_string(fadeHeldFrames_) +
      ", \"flash_frames\": " + std::to_string(flashFrames_) +
      ", \"fps\": " + frontend::jsonNumber(wall > 0 ? static_cast<double>(dumpFrames_) / wall : 0) +
      ", \"cpu_ms_per_frame\": " +
      frontend::jsonNumber(dumpFrames_ ? (cpu - dumpCpu_) * 1000 / static_cast<double>(dumpFrames_)
                                       : 0) +
      ", \"vsync\": " + flag(vsync_) + ", \"window\": [" + std::to_string(ww) + ", " +
      std::to_string(wh) + "], \"drawable\": [" + std::to_string(drawableWidth_) + ", " +
      std::to_string(drawableHeight_) + "], \"background\": " + flag(input_.inBackground()) +
      ", ";
  dumpFrames_ = 0;
  dumpDrawnFrames_ = 0;
  flashFrames_ = 0;
  longestFrame_ = 0;
  frameTimes_.clear();
  fadeHeldFrames_ = 0;
  mostDrawCalls_ = mostDrawCallsFading_ = peakTextureBytes_ = 0;
  dumpWall_ = now;
  dumpCpu_ = cpu;
  return s.insert(1, extra);
}

}  // namespace desktop
