// Desktop front end: X errors while the GL surface is made.
//
// A GL driver that cannot start makes the X server refuse its requests, and Xlib's default
// handler then prints the error and ends the process with no word of ours. While an
// XErrorCatcher lives, the first such error is noted instead, so the window program can say
// what went wrong and exit as it chooses. Does nothing unless SDL runs on X11.
// Kept apart from the rest of the front end: Xlib's headers define macros (None, Bool, Status)
// that clash with ordinary names.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace desktop {

class XErrorCatcher {
 public:
  XErrorCatcher();
  ~XErrorCatcher();
  XErrorCatcher(const XErrorCatcher&) = delete;
  XErrorCatcher& operator=(const XErrorCatcher&) = delete;

  // Waits for the server's answers to everything asked so far (errors arrive late).
  void sync(SDL_Window* window);
  // "the X server refused request 150.3: BadValue (…)", or empty.
  const std::string& error() const { return error_; }

 private:
  bool active_ = false;
  void (*previous_)() = nullptr;  // Xlib's handler before ours
  std::string error_;
};

}  // namespace desktop
