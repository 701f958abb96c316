// Headless front end: the game with no window, no GPU and no sound card.
//
// Fixed 1/60 s frames, a GL view of any size, and a record of every sound, advertising, log and
// scene call, in order, with the time it happened. The test bed: tests, benchmarks and
// salon-headless drive the game through HeadlessGame.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "engine/audio.h"
#include "engine/geometry.h"
#include "engine/platform.h"

namespace stage {
class Node;
class Scene;
}  // namespace stage

namespace headless {

// One recorded call. Fields not used by a kind stay empty / zero.
struct Event {
  double t = 0;          // seconds since launch
  std::string kind;      // "log", "ad", "music", "effect", "scene", "app"
  std::string op;        // "play", "pause", "banner", "replace", …
  std::string file;      // sound file
  std::string tag;       // log tag
  std::string text;      // log text
  std::string to;        // scene name
  int level = 0;         // log priority
  bool loop = false;
  double value = 0;      // music volume
  int arg = 0;           // banner argument
  unsigned handle = 0;   // effect handle
  float pitch = 1, pan = 0, gain = 1;
  std::string json() const;
};

class HeadlessGame : public stage::Platform, stage::Audio, stage::AdBridge {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  // Installs this front end and resets the engine to the state of a new process (the game's
  // own globals are the caller's business). Does not launch.
  HeadlessGame(stage::Size visible = {768, 1024}, std::string assetsDir = defaultAssetsDir());
  ~HeadlessGame() override;

  // The folder of generated assets this build knows about.
  static std::string defaultAssetsDir();

  // Starts the game as a device would (start-up hook, GL attributes, finished launching).
  bool launch();
  // Advances the clock by whole frames covering `seconds` (rounded to the nearest frame).
  void wait(double seconds);
  void frame();

  void down(stage::Vec2 p);
  void move(stage::Vec2 p);
  void up(stage::Vec2 p);
  void cancel(stage::Vec2 p);
  void tap(stage::Vec2 p);
  void drag(stage::Vec2 from, stage::Vec2 to, int moves);
  void background();
  void foreground();

  double time() const { return static_cast<double>(frames_) * kFrame; }
  stage::Size visibleSize() const { return visible_; }

  // The running screen's class name ("" when none).
  std::string screen() const;
  // The layer of the running screen (null when none).
  stage::Node* screenLayer() const;
  // The topmost child of the screen's layer with that name, or null.
  stage::Node* find(const std::string& name) const;
  // Centre of the current bounding box of find(name), in world points; false if none.
  bool centreOf(const std::string& name, stage::Vec2& out) const;

  const std::vector<Event>& events() const { return events_; }
  // Events since the last call (what the next dump prints).
  std::vector<Event> takeNewEvents();
  // Events of one kind (and op, when given) among all recorded.
  std::vector<Event> eventsOf(const std::string& kind, const std::string& op = "") const;
  void clearEvents();

  // The state as one JSON object on one line (see the runner's documentation).
  std::string dumpJson();
  // Where the dump's "state" object comes from: named integers of the game.
  using StateProvider = std::function<std::vector<std::pair<std::string, int>>()>;
  void setStateProvider(StateProvider provider) { stateProvider_ = std::move(provider); }

  // stage::Platform
  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override;
  stage::Audio& audio() override { return *this; }
  stage::AdBridge& ads() override { return *this; }
  uint32_t randomSeed() override { return 12345; }

  // What the game asked for when it made its GL view.
  int glViewsCreated() const { return glViewsCreated_; }
  const std::string& glViewTitle() const { return glViewTitle_; }
  stage::GLContextAttrs glAttrs() const;

  // Music state as the audio service holds it.
  bool musicPlaying() const { return musicPlaying_; }
  bool musicPaused() const { return musicPaused_; }
  float musicVolume() const { return musicVolume_; }
  const std::string& musicFile() const { return musicFile_; }

 private:
  // stage::Audio
  void playBackgroundMusic(const std::string& file, bool loop) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void setBackgroundMusicVolume(float volume) override;
  unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                      float gain) override;
  void stopAllEffects() override;
  // stage::AdBridge
  void showBanner(int which) override;
  void showFullscreen() override;

  void record(Event e);

  stage::Size visible_;
  uint64_t frames_ = 0;
  std::vector<Event> events_;
  size_t dumped_ = 0;
  unsigned nextHandle_ = 0;
  int glViewsCreated_ = 0;
  std::string glViewTitle_;
  bool musicPlaying_ = false, musicPaused_ = false;
  float musicVolume_ = 1;
  std::string musicFile_;
  StateProvider stateProvider_;
};

}  // namespace headless
