// Headless front end: the game with no window, no GPU and no sound card.
//
// Fixed 1/60 s frames, a GL view of any size, and a record of every sound, advertising, log and
// scene call, in order, with the time it happened. The test bed: tests, benchmarks and
// salon-headless drive the game through HeadlessGame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/platform.h"
#include "engine/scene_manager.h"
#include "platform/common/dump.h"
#include "platform/common/events.h"
#include "platform/common/script.h"

namespace stage {
class Node;
}

namespace headless {

using Event = frontend::Event;

class HeadlessGame : public stage::Platform, public frontend::ScriptHost {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  // Every event is kept until a dump takes it (tests read whole sessions); the runner sets
  // a limit, as the window keeps one (setEventLimit).
  static constexpr size_t kEventLimit = 0;
  using StateProvider = frontend::StateProvider;

  // Installs this front end and resets the engine to the state of a new process (the game's
  // own globals are the caller's business). Does not launch.
  HeadlessGame(stage::Size visible = {768, 1024}, std::string assetsDir = defaultAssetsDir());
  ~HeadlessGame() override;

  // The folder of generated assets this build knows about.
  static std::string defaultAssetsDir();

  // Starts the game as a device would (start-up hook, GL attributes, finished launching).
  bool launch();
  // Advances the clock by whole frames covering `seconds` (rounded to the nearest frame).
  void wait(double seconds) override;
  void frame();

  void down(stage::Vec2 p);
  void move(stage::Vec2 p);
  void up(stage::Vec2 p);
  void cancel(stage::Vec2 p);
  void tap(stage::Vec2 p);
  void drag(stage::Vec2 from, stage::Vec2 to, int moves);
  void touch(Phase phase, stage::Vec2 world) override;
  // Cancels the touch that is down first, as a device does.
  void background() override;
  void foreground() override;

  double time() const override { return static_cast<double>(frames_) * kFrame; }
  stage::Size visibleSize() const { return visible_; }

  // The running screen's class name ("" when none).
  std::string screen() const { return frontend::screenName(); }
  // The layer of the running screen (null when none).
  stage::Node* screenLayer() const { return frontend::screenLayer(); }
  // The topmost child of the screen's layer with that name, or null.
  stage::Node* find(const std::string& name) const { return frontend::findOnScreen(name); }
  // Centre of the current bounding box of find(name), in world points; false if none.
  bool centreOf(const std::string& name, stage::Vec2& out) const {
    return frontend::centreOf(name, out);
  }

  // The events not yet taken by a dump, oldest first.
  const std::deque<Event>& events() const { return log_.events(); }
  // Events since the last call (what the next dump prints).
  std::vector<Event> takeNewEvents() override { return log_.takeNew(); }
  // Events of one kind (and op, when given) among those not yet taken.
  std::vector<Event> eventsOf(const std::string& kind, const std::string& op = "") const {
    return log_.eventsOf(kind, op);
  }
  void clearEvents() { log_.clear(); }
  // Keeps at most that many events waiting for a dump (0: all); the next dump counts the rest.
  void setEventLimit(size_t limit) { log_.setLimit(limit); }

  // Warnings and errors of the game's log also go to standard error as they happen (the
  // programs' way; the record keeps them too, for as long as its limit lets it).
  void echoProblems();

  // The state as one JSON object on one line (see the runner's documentation).
  std::string dumpJson() override;
  // Where the dump's "state" object comes from: named integers of the game.
  void setStateProvider(StateProvider provider) { stateProvider_ = std::move(provider); }

  // stage::Platform
  stage::Ref<stage::GLView> createGLView(const std::string& title,
                                         const stage::GLContextAttrs& attrs) override;
  stage::Audio& audio() override { return audio_; }
  stage::AdBridge& ads() override { return ads_; }
  uint32_t randomSeed() override { return 12345; }

  // What the game asked for when it made its GL view.
  int glViewsCreated() const { return glViewsCreated_; }
  const std::string& glViewTitle() const { return glViewTitle_; }
  stage::GLContextAttrs glAttrs() const { return stage::GLView::glContextAttrs(); }

  // Music state as the audio service holds it.
  bool musicPlaying() const { return audio_.musicPlaying(); }
  bool musicPaused() const { return audio_.musicPaused(); }
  float musicVolume() const { return audio_.musicVolume(); }
  const std::string& musicFile() const { return audio_.musicFile(); }

 private:
  stage::Size visible_;
  uint64_t frames_ = 0;
  frontend::EventLog log_{[this] { return time(); }, kEventLimit};
  frontend::RecordingAudio audio_;
  frontend::RecordingAds ads_;
  int glViewsCreated_ = 0;
  std::string glViewTitle_;
  StateProvider stateProvider_;
  // The script's touch (id 0): down since its last down, and where it last was.
  bool touchDown_ = false;
  stage::Vec2 touchAt_;
};

}  // namespace headless
