#include "engine/application.h"

namespace stage {
namespace {

Application* theApp = nullptr;

}  // namespace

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
