// What a front end records of the game's calls: sounds, advertising, log lines, scene changes
// and app lifecycle, each with the time it happened. Every front end keeps one EventLog so that
// its dump (see dump.h) tells the same story.
// Memory: the record keeps only what no dump has taken yet, and at most its limit of those
// (the oldest go first, counted), so a game left running for days does not grow; the next dump
// says how many went ("events_dropped").
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ads.h"
#include "engine/audio.h"

namespace frontend {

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

// Where a front end also shows each log line as it happens (stderr, the browser's console).
using LogEcho = std::function<void(const Event& line)>;

class EventLog {
 public:
  // Events kept waiting for a dump when none is asked for: a window of the latest.
  static constexpr size_t kDefaultLimit = 4096;

  // clock: the front end's game time in seconds; limit: most events kept (0: no limit).
  explicit EventLog(std::function<double()> clock, size_t limit = kDefaultLimit)
      : clock_(std::move(clock)), limit_(limit) {}
  void record(Event e);
  // The events not yet taken, oldest first.
  const std::deque<Event>& events() const { return events_; }
  // Takes the events not yet taken (what the next dump prints); they are forgotten.
  std::vector<Event> takeNew();
  // How many events the limit dropped since the last call (what the next dump says).
  size_t takeDropped() { return std::exchange(unseenDropped_, 0); }
  // Events of one kind (and op, when given) among those not yet taken.
  std::vector<Event> eventsOf(const std::string& kind, const std::string& op = "") const;
  void clear();
  // How many events went unseen because the limit was reached, in all.
  size_t dropped() const { return dropped_; }
  size_t limit() const { return limit_; }
  // A new limit (0: none); the oldest events beyond it go at once.
  void setLimit(size_t limit);
  // Routes the engine's log and scene changes here (until uninstall()); each log line is also
  // handed to echo, when given.
  void installEngineHooks(LogEcho echo = nullptr);
  void uninstallEngineHooks();

 private:
  std::function<double()> clock_;
  size_t limit_;
  std::deque<Event> events_;
  size_t dropped_ = 0;
  size_t unseenDropped_ = 0;
  void trim();
};

// Records every audio call and passes it on to a real audio service, if there is one.
class RecordingAudio : public stage::Audio {
 public:
  RecordingAudio(EventLog& log, stage::Audio* inner = nullptr) : log_(log), inner_(inner) {}
  void playBackgroundMusic(const std::string& file, bool loop) override;
  void pauseBackgroundMusic() override;
  void resumeBackgroundMusic() override;
  void setBackgroundMusicVolume(float volume) override;
  unsigned playEffect(const std::string& file, bool loop, float pitch, float pan,
                      float gain) override;
  void stopAllEffects() override;

  bool musicPlaying() const { return musicPlaying_; }
  bool musicPaused() const { return musicPaused_; }
  float musicVolume() const { return musicVolume_; }
  const std::string& musicFile() const { return musicFile_; }

 private:
  EventLog& log_;
  stage::Audio* inner_;
  unsigned nextHandle_ = 0;
  bool musicPlaying_ = false, musicPaused_ = false;
  float musicVolume_ = 1;
  std::string musicFile_;
};

// Records advertising requests and passes them on.
class RecordingAds : public stage::AdBridge {
 public:
  RecordingAds(EventLog& log, stage::AdBridge* inner = nullptr) : log_(log), inner_(inner) {}
  void showBanner(int which) override;
  void showFullscreen() override;

 private:
  EventLog& log_;
  stage::AdBridge* inner_;
};

// The app leaves / comes back to the foreground: recorded, then handed to the game.
void enterBackground(EventLog& log);
void enterForeground(EventLog& log);
// Between enterBackground and enterForeground no device delivers touches (see deliverTouch).
bool inBackground();
// A new process's state: in the foreground (for front ends made more than once in a process).
void resetLifecycle();

}  // namespace frontend
