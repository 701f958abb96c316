// stage: the application object, the start-up hook and the app's lifecycle.
//
// Owns: the registration of the single Application and the three calls a front end makes on
// it: launch(), enterBackground(), enterForeground().
// The game defines stage_app_init(), which launch() calls when no app exists yet; it makes the
// single Application object. The base class registers itself, so the engine finds the app
// without the hook keeping a pointer. The front end owns the app once it is made: the headless
// runner and the window delete it when they end or start the game afresh (its destructor takes
// the registration back); the browser never does, so there it lives as long as the page.
#pragma once

#include <string>

extern "C" {
// Defined by the game. env and activity are the native start-up's arguments (unused off Android).
void stage_app_init(void* env, void* activity);
}

namespace stage {

class Application {
 public:
  Application();
  virtual ~Application();
  static Application* instance();

  // Called once the app has launched; true when start-up succeeded.
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;
  // Called before the drawing surface is made; set GLView::setGLContextAttrs here.
  virtual void initGLContextAttrs() {}

  // The rest have working defaults.
  virtual void setAnimationInterval(float seconds) { animationInterval_ = seconds; }
  float animationInterval() const { return animationInterval_; }
  virtual std::string currentLanguage() const { return "en"; }
  virtual std::string targetPlatform() const { return "stage"; }
  virtual bool openURL(const std::string& url) {
    (void)url;
    return false;
  }
  virtual void applicationScreenSizeChanged(int width, int height) {
    (void)width;
    (void)height;
  }

 private:
  float animationInterval_ = 1.0f / 60;
};

// Starts the game as a device would: the start-up hook, the GL context attributes, then
// finished launching. Returns what finished launching returned (false without an app).
bool launch();
// The app leaves / comes back to the foreground.
void enterBackground();
void enterForeground();

}  // namespace stage
