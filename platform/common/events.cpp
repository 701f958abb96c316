/*
 * Keeps a time-stamped queue of what the game does and turns single entries into JSON. Events come
 * from the engine's log and scene hooks, from the wrappers around audio and ads, and from the
 * lifecycle functions; they all end in EventLog::record, which sets the time and enforces the
 * limit. The wrappers record a call first and then pass it to the inner service, if there is one.
 * takeNew empties the queue for its reader.
 */
#include "platform/common/events.h"

#include <iterator>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/scene_manager.h"
#include "platform/common/json.h"

namespace frontend {

std::string Event::json() const {
  std::string s = "{\"t\": " + jsonNumber(t) + ", \"kind\": " + jsonString(kind);
  if (kind == "log") {
    s += ", \"tag\": " + jsonString(tag) + ", \"level\": " + std::to_string(level) +
         ", \"text\": " + jsonString(text);
  } else if (kind == "ad") {
    s += ", \"op\": " + jsonString(op);
    if (op == "banner") s += ", \"arg\": " + std::to_string(arg);
  } else if (kind == "music") {
    s += ", \"op\": " + jsonString(op);
    if (op == "play")
      s += ", \"file\": " + jsonString(file) + ", \"loop\": " + (loop ? "true" : "false");
    if (op == "volume") s += ", \"value\": " + jsonNumber(value);
  } else if (kind == "effect") {
    s += ", \"op\": " + jsonString(op);
    if (op == "play")
      s += ", \"file\": " + jsonString(file) + ", \"loop\": " + (loop ? "true" : "false") +
           ", \"pitch\": " + jsonNumber(pitch) + ", \"pan\": " + jsonNumber(pan) +
           ", \"gain\": " + jsonNumber(gain) + ", \"handle\": " + std::to_string(handle);
  } else if (kind == "scene") {
    s += ", \"op\": " + jsonString(op) + ", \"to\": " + jsonString(to);
  } else {
    // "app" lands here, as does a kind not named above: besides time and kind, just the op is
    // written.
    s += ", \"op\": " + jsonString(op);
  }
  return s + "}";
}

void EventLog::record(Event e) {
  // A time set by the caller is overwritten; without a clock it is 0.
  e.t = clock_ ? clock_() : 0;
  events_.push_back(std::move(e));
  trim();
}

void EventLog::trim() {
  // A limit of 0 drops nothing. With a limit of 3 and five events, the two oldest go and both
  // counters rise by 2; dropped_ keeps the total, while unseenDropped_ starts again at takeDropped
  // or clear.
  while (limit_ && events_.size() > limit_) {
    events_.pop_front();
    ++dropped_;
    ++unseenDropped_;
  }
}

void EventLog::setLimit(size_t limit) {
  limit_ = limit;
  trim();
}

std::vector<Event> EventLog::takeNew() {
  // The counters are left alone, so the dropped count has to be fetched separately with
  // takeDropped.
  std::vector<Event> out(std::make_move_iterator(events_.begin()),
                         std::make_move_iterator(events_.end()));
  // A fresh deque: clear() would keep the old one's blocks.
  std::deque<Event>().swap(events_);
  return out;
}

std::vector<Event> EventLog::eventsOf(const std::string& kind, const std::string& op) const {
  std::vector<Event> out;
  for (auto& e : events_)
    if (e.kind == kind && (op.empty() || e.op == op)) out.push_back(e);
  return out;
}

void EventLog::clear() {
  std::deque<Event>().swap(events_);
  unseenDropped_ = 0;
}

void EventLog::installEngineHooks(LogEcho echo) {
  // Both hooks hold this log's address, so uninstallEngineHooks must run before the log is
  // destroyed.
  stage::setLogSink([this, echo = std::move(echo)](stage::LogLevel level, const std::string& tag,
                                                   const std::string& text) {
    Event e;
    e.kind = "log";
    e.level = static_cast<int>(level);
    e.tag = tag;
    e.text = text;
    // Echoed before record moves the event away and stamps it, so the line that echo sees still
    // has t at 0.
    if (echo) echo(e);
    record(std::move(e));
  });
  stage::SceneManager::instance().setSceneObserver([this](const char* op, const std::string& to) {
    Event e;
    e.kind = "scene";
    e.op = op;
    e.to = to;
    record(std::move(e));
  });
}

void EventLog::uninstallEngineHooks() {
  stage::setLogSink(nullptr);
  stage::SceneManager::instance().setSceneObserver(nullptr);
}

namespace {
Event make(const char* kind, const char* op) {
  Event e;
  e.kind = kind;
  e.op = op;
  return e;
}
}  // namespace

void RecordingAudio::playBackgroundMusic(const std::string& file, bool loop) {
  musicPlaying_ = true;
  musicPaused_ = false;
  musicFile_ = file;
  Event e = make("music", "play");
  e.file = file;
  e.loop = loop;
  log_.record(e);
  if (inner_) inner_->playBackgroundMusic(file, loop);
}

void RecordingAudio::pauseBackgroundMusic() {
  // With no music started, a pause is recorded and passed on but leaves the flag unset.
  if (musicPlaying_) musicPaused_ = true;
  log_.record(make("music", "pause"));
  if (inner_) inner_->pauseBackgroundMusic();
}

void RecordingAudio::resumeBackgroundMusic() {
  musicPaused_ = false;
  log_.record(make("music", "resume"));
  if (inner_) inner_->resumeBackgroundMusic();
}

void RecordingAudio::setBackgroundMusicVolume(float v) {
  musicVolume_ = v;
  Event e = make("music", "volume");
  e.value = v;
  log_.record(e);
  if (inner_) inner_->setBackgroundMusicVolume(v);
}

unsigned RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                    float gain) {
  Event e = make("effect", "play");
  e.file = file;
  e.loop = loop;
  e.pitch = pitch;
  e.pan = pan;
  e.gain = gain;
  // The handle the game gets is ours, so dumps are the same whatever the device does.
  e.handle = ++nextHandle_;
  log_.record(e);
  // The inner service's own handle is dropped; the ones returned here count up from 1.
  if (inner_) inner_->playEffect(file, loop, pitch, pan, gain);
  return e.handle;
}

void RecordingAudio::stopAllEffects() {
  log_.record(make("effect", "stop_all"));
  if (inner_) inner_->stopAllEffects();
}

namespace {
// One flag for the whole process, whichever log is passed in.
bool background = false;
}  // namespace

void enterBackground(EventLog& log) {
  // The flag and the record come before the engine is told, so whatever the game does in answer,
  // such as pausing music, follows this event in the log.
  background = true;
  log.record(make("app", "background"));
  stage::enterBackground();
}

void enterForeground(EventLog& log) {
  background = false;
  log.record(make("app", "foreground"));
  stage::enterForeground();
}

bool inBackground() { return background; }
void resetLifecycle() { background = false; }

void RecordingAds::showBanner(int which) {
  Event e = make("ad", "banner");
  e.arg = which;
  log_.record(e);
  if (inner_) inner_->showBanner(which);
}

void RecordingAds::showFullscreen() {
  log_.record(make("ad", "fullscreen"));
  if (inner_) inner_->showFullscreen();
}

}  // namespace frontend
