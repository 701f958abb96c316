/*
 * Swaps Xlib's process-wide error handler for one that notes the first error, and restores it on
 * destruction. Xlib passes the handler no user pointer, so it finds the live catcher's text
 * through file-level pointers.
 */
#include "platform/desktop/x_errors.h"

#include <SDL2/SDL_syswm.h>

#include <cstring>

#include "engine/log.h"

#ifdef SALON_X11
#include <X11/Xlib.h>
#endif

namespace desktop {

#ifdef SALON_X11
namespace {

using Handler = int (*)(Display*, XErrorEvent*);
XErrorCatcher* current = nullptr;
std::string* currentError = nullptr;

int onError(Display* display, XErrorEvent* e) {
  if (currentError && currentError->empty()) {
    char text[256] = {0};
    XGetErrorText(display, e->error_code, text, sizeof text);
    *currentError = stage::format("the X server refused request %d.%d: %s", e->request_code,
                                  e->minor_code, text);
  }
  return 0;
}

}  // namespace

XErrorCatcher::XErrorCatcher() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Only one catcher is active at a time; a nested one stays inactive, and its destructor leaves
  // the outer one's handler in place.
  if (current || !driver || std::strcmp(driver, "x11") != 0) return;
  active_ = true;
  current = this;
  currentError = &error_;
  previous_ = reinterpret_cast<void (*)()>(XSetErrorHandler(onError));
}

XErrorCatcher::~XErrorCatcher() {
  if (!active_) return;
  XSetErrorHandler(reinterpret_cast<Handler>(previous_));
  current = nullptr;
  currentError = nullptr;
}

void XErrorCatcher::sync(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before it answers.
  SDL_VERSION(&info.version);
  // False keeps queued events for SDL to read.
  if (active_ && window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    XSync(info.info.x11.display, False);
}

#else

XErrorCatcher::XErrorCatcher() {}
XErrorCatcher::~XErrorCatcher() {}
void XErrorCatcher::sync(SDL_Window*) {}

#endif

}  // namespace desktop
