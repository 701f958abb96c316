// stage: the advertising bridge.
//
// Owns: nothing but the interface; a front end decides what a request shows (headless records
// it, desktop and web log it). Nothing comes back to the game.
#pragma once

namespace stage {

class AdBridge {
 public:
  virtual ~AdBridge() = default;
  // Asks for the banner advertisement; the integer selects it on the platform side.
  virtual void showBanner(int which) = 0;
  virtual void showFullscreen() = 0;
};

// The installed bridge (one that ignores requests when no platform is installed).
AdBridge& ads();

}  // namespace stage
