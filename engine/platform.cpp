#include "engine/platform.h"

#include "engine/ads.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/particles.h"
#include "engine/scene_manager.h"

namespace stage {
namespace {

Platform* installed = nullptr;
Application* theApp = nullptr;

class SilentAudio : public Audio {
 public:
  void playBackgroundMusic(const std::string&, bool) override {}
  void pauseBackgroundMusic() override {}
  void resumeBackgroundMusic() override {}
  void setBackgroundMusicVolume(float) override {}
  unsigned playEffect(const std::string&, bool, float, float, float) override { return ++next_; }
  void stopAllEffects() override {}

 private:
  unsigned next_ = 0;
};

class NoAds : public AdBridge {
 public:
  void showBanner(int) override {}
  void showFullscreen() override {}
};

}  // namespace

void setPlatform(Platform* p) {
  installed = p;
  // A new front end is a new run: emitters number their seeds from the start again.
  ParticleEmitter::resetSeedSequence();
}
Platform* platform() { return installed; }

Audio& audio() {
  static SilentAudio silent;
  return installed ? installed->audio() : silent;
}

AdBridge& ads() {
  static NoAds none;
  return installed ? installed->ads() : none;
}

Application::Application() {
  // One app per process; a new one (tests restarting the game) replaces the old registration.
  theApp = this;
}
Application::~Application() {
  if (theApp == this) theApp = nullptr;
}
Application* Application::instance() { return theApp; }

bool launch() {
  if (!Application::instance()) stage_app_init(nullptr, nullptr);
  Application* app = Application::instance();
  if (!app) return false;
  app->initGLContextAttrs();
  return app->applicationDidFinishLaunching();
}

void enterBackground() {
  if (Application* app = Application::instance()) app->applicationDidEnterBackground();
}

void enterForeground() {
  if (Application* app = Application::instance()) app->applicationWillEnterForeground();
}

}  // namespace stage
