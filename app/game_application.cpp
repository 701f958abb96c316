/*
 * Creates the application object and answers its lifecycle calls: launch makes sure there is a
 * view and runs the home scene, and a trip to the background halts animation and music until the
 * return.
 */
#include "app/game_application.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "screens/frame/route.h"

extern "C" void stage_app_init(void* env, void* activity) {
  (void)env;
  (void)activity;
  stage::logTagged(stage::LogLevel::Debug, "main", "stage_app_init");
  new Game_Application();  // registers itself; the front end that launched it deletes it
}

Game_Application::~Game_Application() = default;

// Asks for four colour channels of 8 bits, 32 in all, and for 24 + 8 = 32 bits of depth and
// stencil.
void Game_Application::initGLContextAttrs() {
  stage::GLContextAttrs attrs;
  attrs.red = 8;
  attrs.green = 8;
  attrs.blue = 8;
  attrs.alpha = 8;
  attrs.depth = 24;
  attrs.stencil = 8;
  stage::GLView::setGLContextAttrs(attrs);
}

bool Game_Application::applicationDidFinishLaunching() {
  stage::SceneManager& manager = stage::SceneManager::instance();
  // A view that the manager already holds is kept; one is created only when there is none.
  if (!manager.getGLView()) manager.setGLView(stage::GLView::create("My Game"));
  manager.setDisplayStats(false);
  stage::Ref<stage::Scene> scene = salon::sceneFor(salon::Route::Home);
  manager.runWithScene(scene);
  return true;
}

void Game_Application::applicationDidEnterBackground() {
  stage::SceneManager::instance().stopAnimation();
  stage::audio().pauseBackgroundMusic();
}

void Game_Application::applicationWillEnterForeground() {
  stage::SceneManager::instance().startAnimation();
  stage::audio().resumeBackgroundMusic();
}
