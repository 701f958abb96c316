#include "platform/headless/headless_platform.h"

#include <cmath>
#include <cstdio>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/texture_cache.h"

#ifndef SALON_ASSETS_DIR_DEFAULT
#define SALON_ASSETS_DIR_DEFAULT "assets"
#endif

namespace headless {

using stage::Vec2;

std::string HeadlessGame::defaultAssetsDir() { return SALON_ASSETS_DIR_DEFAULT; }

// log_ is declared before audio_ and ads_, so it exists when they are given it.
HeadlessGame::HeadlessGame(stage::Size visible, std::string assetsDir)
    : visible_(visible), audio_(log_), ads_(log_) {
  delete stage::Application::instance();
  stage::SceneManager::instance().reset();
  stage::TextureCache& cache = stage::TextureCache::instance();
  if (cache.assetsRoot() != assetsDir) cache.setAssetsRoot(std::move(assetsDir));
  stage::setPlatform(this);
  frontend::resetLifecycle();
  log_.installEngineHooks();
}

HeadlessGame::~HeadlessGame() {
  stage::SceneManager::instance().reset();
  delete stage::Application::instance();
  log_.uninstallEngineHooks();
  // Clears the platform only if it is still this one; a newer game may have replaced it.
  if (stage::platform() == this) stage::setPlatform(nullptr);
}

bool HeadlessGame::launch() { return stage::launch(); }

stage::Ref<stage::GLView> HeadlessGame::createGLView(const std::string& title,
                                                     const stage::GLContextAttrs&) {
  ++glViewsCreated_;
  glViewTitle_ = title;
  // The visible area is the surface: a wide one draws from the sharp picture set.
  stage::TextureCache::instance().chooseSet(static_cast<int>(visible_.width));
  return stage::make<stage::GLView>(title, visible_);
}

void HeadlessGame::frame() {
  // Counted before drawing, so events in the first frame carry the time 1/60 s, not 0.
  ++frames_;
  stage::SceneManager::instance().drawFrame(static_cast<float>(kFrame));
}

void HeadlessGame::wait(double seconds) {
  // 0.5 s is 30 frames and 0.01 s rounds up to 1, but 0.005 s rounds to none. A negative time runs
  // nothing.
  long n = std::lround(seconds / kFrame);
  for (long i = 0; i < n; ++i) frame();
}

void HeadlessGame::touch(Phase phase, Vec2 p) {
  if (frontend::deliverTouch(phase, 0, p)) {
    touchDown_ = phase == Phase::Down || (touchDown_ && phase == Phase::Move);
    touchAt_ = p;
    return;
  }
  // A device delivers neither; say so, since a script may expect otherwise.
  if (frontend::inBackground())
    stage::logTagged(stage::LogLevel::Info, "headless",
                     "touch at (%g, %g) dropped: the app is in the background", p.x, p.y);
  else
    stage::logTagged(stage::LogLevel::Warn, "headless", "touch dropped: its point is not finite");
}

void HeadlessGame::down(Vec2 p) { touch(Phase::Down, p); }
void HeadlessGame::move(Vec2 p) { touch(Phase::Move, p); }
void HeadlessGame::up(Vec2 p) { touch(Phase::Up, p); }
void HeadlessGame::cancel(Vec2 p) { touch(Phase::Cancel, p); }
void HeadlessGame::tap(Vec2 p) {
  down(p);
  up(p);
}
// The moves are evenly spaced and the last lands on `to`: from x 0 to 100 in 4 moves gives 25, 50,
// 75, 100. No frame passes between them. With 0 moves only down and up are sent.
void HeadlessGame::drag(Vec2 from, Vec2 to, int moves) {
  down(from);
  for (int i = 1; i <= moves; ++i)
    move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
  up(to);
}

// As a device does (and the window and the page): the touch that is down is cancelled where
// it last was, then the app goes.
void HeadlessGame::background() {
  if (touchDown_ && !frontend::inBackground()) {
    touchDown_ = false;
    frontend::deliverTouch(Phase::Cancel, 0, touchAt_);
  }
  frontend::enterBackground(log_);
}

void HeadlessGame::echoProblems() {
  log_.installEngineHooks([](const frontend::Event& line) {
    auto level = static_cast<stage::LogLevel>(line.level);
    if (level < stage::LogLevel::Warn) return;
    std::fprintf(stderr, "%s\n", stage::logLine(level, line.tag, line.text).c_str());
  });
}

void HeadlessGame::foreground() {
  frontend::enterForeground(log_);
}

std::string HeadlessGame::dumpJson() {
  // Taken in its own statement because the order in which call arguments are evaluated is not
  // fixed, and takeNew() is one of them.
  size_t dropped = log_.takeDropped();
  return frontend::dumpJson(time(), visible_, log_.takeNew(), stateProvider_, dropped);
}

}  // namespace headless
