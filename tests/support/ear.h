// Test support: an audio service that notes what the screen looks like when each effect starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/platform.h"
#include "engine/scene_manager.h"
#include "platform/headless/headless_platform.h"

namespace salon_test {

// Stands in for the front end while it lives and notes, for every effect that starts, the
// effect and what `look` sees of the screen at that moment: what a rule did before its sound
// and what it does after.
class Ear : public stage::Platform, public stage::Audio {
 public:
  Ear(headless::HeadlessGame& game, std::function<std::string()> look)
      : game_(game), look_(std::move(look)) {
    stage::setPlatform(this);
  }
  ~Ear() override { stage::setPlatform(&game_); }
  std::vector<std::string> heard;

  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override {
    return game_.createGLView(title, attrs);
  }
  stage::Audio& audio() override { return *this; }
  stage::AdBridge& ads() override { return game_.ads(); }
  void playBackgroundMusic(const std::string& file, bool loop) override {
    game_.audio().playBackgroundMusic(file, loop);
  }
  void pauseBackgroundMusic() override { game_.audio().pauseBackgroundMusic(); }
  void resumeBackgroundMusic() override { game_.audio().resumeBackgroundMusic(); }
  void setBackgroundMusicVolume(float v) override { game_.audio().setBackgroundMusicVolume(v); }
  unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                      float gain) override {
    heard.push_back(file + ": " + look_());
    return game_.audio().playEffect(file, loop, pitch, pan, gain);
  }
  void stopAllEffects() override { game_.audio().stopAllEffects(); }

 private:
  headless::HeadlessGame& game_;
  std::function<std::string()> look_;
};

}  // namespace salon_test
