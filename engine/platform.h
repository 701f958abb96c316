// stage: the small interface every front end implements.
//
// A front end (platform/headless, platform/desktop, platform/web) makes one Platform, installs
// it with setPlatform, then drives the engine: launch(), frames through
// SceneManager::drawFrame, touches through TouchDispatcher, and background/foreground.
// The engine never includes a front end's headers; it only calls this interface.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ref.h"

namespace stage {

class Audio;
class AdBridge;
class GLView;
struct GLContextAttrs;

class Platform {
 public:
  virtual ~Platform() = default;
  // Makes the drawing surface (a window, a canvas, or nothing at all for headless).
  virtual Ref<GLView> createGLView(const std::string& title, const GLContextAttrs& attrs) = 0;
  virtual Audio& audio() = 0;
  virtual AdBridge& ads() = 0;
  // Seed for everything random in the engine (particles), so a run can be repeated.
  virtual uint32_t randomSeed() { return 1; }
};

// Installs the front end (not owned); null uninstalls it.
void setPlatform(Platform* platform);
Platform* platform();

// Starts the game as a device would: the start-up hook, the GL context attributes, then
// finished launching. Returns what finished launching returned (false without an app).
bool launch();
// The app leaves / comes back to the foreground.
void enterBackground();
void enterForeground();

}  // namespace stage
