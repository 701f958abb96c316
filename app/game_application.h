// The application object: start-up and the app's trips to the background.
#pragma once

#include "engine/application.h"

class Game_Application : public stage::Application {
 public:
  ~Game_Application() override;
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void initGLContextAttrs() override;
};
