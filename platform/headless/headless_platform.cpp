#include "platform/headless/headless_platform.h"

#include <cmath>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/sprite.h"
#include "engine/texture_cache.h"
#include "engine/touch.h"
#include "platform/headless/json.h"

#ifndef SALON_ASSETS_DIR_DEFAULT
#define SALON_ASSETS_DIR_DEFAULT "assets"
#endif

namespace headless {

using stage::Vec2;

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
    if (op == "play") s += ", \"file\": " + jsonString(file) + ", \"loop\": " + (loop ? "true" : "false");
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
    s += ", \"op\": " + jsonString(op);
  }
  return s + "}";
}

std::string HeadlessGame::defaultAssetsDir() { return SALON_ASSETS_DIR_DEFAULT; }

HeadlessGame::HeadlessGame(stage::Size visible, std::string assetsDir) : visible_(visible) {
  delete stage::Application::instance();
  stage::SceneManager::instance().reset();
  stage::TextureCache& cache = stage::TextureCache::instance();
  if (cache.assetsRoot() != assetsDir) {
    cache.clear();
    cache.setAssetsRoot(std::move(assetsDir));
  }
  stage::setPlatform(this);
  stage::setLogSink([this](stage::LogLevel level, const std::string& tag, const std::string& text) {
    Event e;
    e.kind = "log";
    e.level = static_cast<int>(level);
    e.tag = tag;
    e.text = text;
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

HeadlessGame::~HeadlessGame() {
  stage::SceneManager::instance().reset();
  delete stage::Application::instance();
  stage::setLogSink(nullptr);
  if (stage::platform() == this) stage::setPlatform(nullptr);
}

bool HeadlessGame::launch() { return stage::launch(); }

stage::GLContextAttrs HeadlessGame::glAttrs() const { return stage::GLView::glContextAttrs(); }

stage::Ref<stage::GLView> HeadlessGame::createGLView(const std::string& title,
                                                     const stage::GLContextAttrs&) {
  ++glViewsCreated_;
  glViewTitle_ = title;
  return stage::make<stage::GLView>(title, visible_);
}

void HeadlessGame::frame() {
  ++frames_;
  stage::SceneManager::instance().drawFrame(static_cast<float>(kFrame));
}

void HeadlessGame::wait(double seconds) {
  long n = std::lround(seconds / kFrame);
  for (long i = 0; i < n; ++i) frame();
}

void HeadlessGame::down(Vec2 p) { stage::TouchDispatcher::instance().touchBegan(0, p); }
void HeadlessGame::move(Vec2 p) { stage::TouchDispatcher::instance().touchMoved(0, p); }
void HeadlessGame::up(Vec2 p) { stage::TouchDispatcher::instance().touchEnded(0, p); }
void HeadlessGame::cancel(Vec2 p) { stage::TouchDispatcher::instance().touchCancelled(0, p); }
void HeadlessGame::tap(Vec2 p) {
  down(p);
  up(p);
}
void HeadlessGame::drag(Vec2 from, Vec2 to, int moves) {
  down(from);
  for (int i = 1; i <= moves; ++i) {
    float k = static_cast<float>(i) / static_cast<float>(moves);
    move(from + (to - from) * k);
  }
  up(to);
}

void HeadlessGame::background() {
  Event e;
  e.kind = "app";
  e.op = "background";
  record(e);
  stage::enterBackground();
}

void HeadlessGame::foreground() {
  Event e;
  e.kind = "app";
  e.op = "foreground";
  record(e);
  stage::enterForeground();
}

std::string HeadlessGame::screen() const {
  stage::Scene* s = stage::SceneManager::instance().currentScene();
  return s ? s->name() : std::string();
}

stage::Node* HeadlessGame::screenLayer() const {
  stage::Scene* s = stage::SceneManager::instance().currentScene();
  if (!s || s->children().empty()) return nullptr;
  return s->children().front().get();
}

stage::Node* HeadlessGame::find(const std::string& name) const {
  stage::Node* layer = screenLayer();
  if (!layer) return nullptr;
  auto& kids = layer->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if ((*it)->name() == name) return it->get();
  return nullptr;
}

bool HeadlessGame::centreOf(const std::string& name, Vec2& out) const {
  stage::Node* n = find(name);
  if (!n) return false;
  stage::Rect box = n->boundingBox();
  stage::Vec2 c{box.x + box.width / 2, box.y + box.height / 2};
  out = n->parent() ? n->parent()->convertToWorldSpace(c) : c;
  return true;
}

void HeadlessGame::record(Event e) {
  e.t = time();
  events_.push_back(std::move(e));
}

std::vector<Event> HeadlessGame::takeNewEvents() {
  std::vector<Event> out(events_.begin() + static_cast<long>(dumped_), events_.end());
  dumped_ = events_.size();
  return out;
}

std::vector<Event> HeadlessGame::eventsOf(const std::string& kind, const std::string& op) const {
  std::vector<Event> out;
  for (auto& e : events_)
    if (e.kind == kind && (op.empty() || e.op == op)) out.push_back(e);
  return out;
}

void HeadlessGame::clearEvents() {
  events_.clear();
  dumped_ = 0;
}

void HeadlessGame::playBackgroundMusic(const std::string& file, bool loop) {
  musicPlaying_ = true;
  musicPaused_ = false;
  musicFile_ = file;
  Event e;
  e.kind = "music";
  e.op = "play";
  e.file = file;
  e.loop = loop;
  record(e);
}
void HeadlessGame::pauseBackgroundMusic() {
  if (musicPlaying_) musicPaused_ = true;
  Event e;
  e.kind = "music";
  e.op = "pause";
  record(e);
}
void HeadlessGame::resumeBackgroundMusic() {
  musicPaused_ = false;
  Event e;
  e.kind = "music";
  e.op = "resume";
  record(e);
}
void HeadlessGame::setBackgroundMusicVolume(float v) {
  musicVolume_ = v;
  Event e;
  e.kind = "music";
  e.op = "volume";
  e.value = v;
  record(e);
}
unsigned HeadlessGame::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                  float gain) {
  Event e;
  e.kind = "effect";
  e.op = "play";
  e.file = file;
  e.loop = loop;
  e.pitch = pitch;
  e.pan = pan;
  e.gain = gain;
  e.handle = ++nextHandle_;
  record(e);
  return e.handle;
}
void HeadlessGame::stopAllEffects() {
  Event e;
  e.kind = "effect";
  e.op = "stop_all";
  record(e);
}
void HeadlessGame::showBanner(int which) {
  Event e;
  e.kind = "ad";
  e.op = "banner";
  e.arg = which;
  record(e);
}
void HeadlessGame::showFullscreen() {
  Event e;
  e.kind = "ad";
  e.op = "fullscreen";
  record(e);
}

namespace {
void appendNode(std::string& s, stage::Node* n) {
  stage::Rect b = n->boundingBox();
  stage::Vec2 lo{b.x, b.y}, hi{b.x + b.width, b.y + b.height};
  if (n->parent()) {
    lo = n->parent()->convertToWorldSpace(lo);
    hi = n->parent()->convertToWorldSpace(hi);
  }
  s += "{\"name\": " + jsonString(n->name()) + ", \"kind\": " + jsonString(n->kind());
  auto* sprite = dynamic_cast<stage::Sprite*>(n);
  s += ", \"picture\": " + (sprite ? jsonString(sprite->pictureFile()) : std::string("null"));
  if (auto* e = dynamic_cast<stage::ParticleEmitter*>(n))
    s += ", \"file\": " + jsonString(e->file()) + ", \"alive\": " + std::to_string(e->aliveCount());
  s += ", \"x\": " + jsonNumber(n->position().x) + ", \"y\": " + jsonNumber(n->position().y) +
       ", \"scaleX\": " + jsonNumber(n->scaleX()) + ", \"scaleY\": " + jsonNumber(n->scaleY()) +
       ", \"rotation\": " + jsonNumber(n->rotation()) +
       ", \"opacity\": " + std::to_string(n->opacity()) +
       ", \"visible\": " + (n->isVisible() ? "true" : "false") +
       ", \"z\": " + std::to_string(n->localZOrder()) + ", \"box\": [" + jsonNumber(lo.x) + ", " +
       jsonNumber(lo.y) + ", " + jsonNumber(hi.x) + ", " + jsonNumber(hi.y) + "]" +
       ", \"actions\": " + std::to_string(n->numberOfRunningActions()) + "}";
}
}  // namespace

std::string HeadlessGame::dumpJson() {
  auto& manager = stage::SceneManager::instance();
  std::string s = "{\"t\": " + jsonNumber(time()) + ", \"visible\": [" +
                  jsonNumber(visible_.width) + ", " + jsonNumber(visible_.height) + "]" +
                  ", \"screen\": " + jsonString(screen()) + ", \"transition\": " +
                  (manager.runningScene() && manager.runningScene()->isTransition() ? "true"
                                                                                    : "false");
  s += ", \"animating\": " + std::string(manager.isAnimating() ? "true" : "false");
  s += ", \"stats\": " + std::string(manager.isDisplayStats() ? "true" : "false");
  s += ", \"draw_calls\": " + std::to_string(manager.drawList().batches().size());
  s += ", \"texture_switches\": " + std::to_string(manager.drawList().textureSwitches());
  s += ", \"state\": {";
  if (stateProvider_) {
    bool firstState = true;
    for (auto& [name, value] : stateProvider_()) {
      if (!firstState) s += ", ";
      firstState = false;
      s += jsonString(name) + ": " + std::to_string(value);
    }
  }
  s += "}";
  s += ", \"nodes\": [";
  if (stage::Node* layer = screenLayer()) {
    bool first = true;
    for (auto& child : layer->children()) {
      if (!first) s += ", ";
      first = false;
      appendNode(s, child.get());
    }
  }
  s += "], \"events\": [";
  bool first = true;
  for (auto& e : takeNewEvents()) {
    if (!first) s += ", ";
    first = false;
    s += e.json();
  }
  return s + "]}";
}

}  // namespace headless
