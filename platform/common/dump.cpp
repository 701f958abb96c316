/*
 * Reads the scene tree through SceneManager and writes it as one JSON object, appended piece by
 * piece to a single string. The queries build on each other: centreOf asks findOnScreen, which
 * searches the children of screenLayer, the first child of the current scene. A missing layer or
 * node is passed on as null or false. dumpJson joins these queries with the events and state
 * handed in by the caller.
 */
#include "platform/common/dump.h"

#include "engine/node.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/sprite.h"
#include "platform/common/json.h"

namespace frontend {

std::string screenName() {
  stage::Scene* s = stage::SceneManager::instance().currentScene();
  return s ? s->name() : std::string();
}

bool fading() {
  // This asks for the running scene, not the current one that screenName uses: during a fade the
  // transition itself is what runs.
  stage::Scene* running = stage::SceneManager::instance().runningScene();
  return running && running->isTransition();
}

stage::Node* screenLayer() {
  stage::Scene* s = stage::SceneManager::instance().currentScene();
  if (!s || s->children().empty()) return nullptr;
  return s->children().front().get();
}

stage::Node* findOnScreen(const std::string& name) {
  stage::Node* layer = screenLayer();
  if (!layer) return nullptr;
  auto& kids = layer->children();
  // Searched from the back, as later children are drawn over earlier ones: of two nodes with the
  // same name, the last is found.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if ((*it)->name() == name) return it->get();
  return nullptr;
}

bool centreOf(const std::string& name, stage::Vec2& out) {
  stage::Node* n = findOnScreen(name);
  if (!n) return false;
  stage::Rect box = n->boundingBox();
  stage::Vec2 c{box.x + box.width / 2, box.y + box.height / 2};
  // The bounding box is in the parent's coordinates, so the parent converts it; without a parent
  // the centre is taken as world points already.
  out = n->parent() ? n->parent()->convertToWorldSpace(c) : c;
  return true;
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
  // Only emitters get these two keys, whereas "picture" is written for each node, as null when it
  // is no sprite.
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

std::string dumpJson(double t, stage::Size visible, const std::vector<Event>& events,
                     const StateProvider& state, size_t eventsDropped) {
  auto& manager = stage::SceneManager::instance();
  std::string s = "{\"t\": " + jsonNumber(t) + ", \"visible\": [" + jsonNumber(visible.width) +
                  ", " + jsonNumber(visible.height) + "]" + ", \"screen\": " +
                  jsonString(screenName()) + ", \"transition\": " + (fading() ? "true" : "false");
  s += ", \"animating\": " + std::string(manager.isAnimating() ? "true" : "false");
  s += ", \"stats\": " + std::string(manager.isDisplayStats() ? "true" : "false");
  s += ", \"draw_calls\": " + std::to_string(manager.drawList().batches().size());
  s += ", \"texture_switches\": " + std::to_string(manager.drawList().textureSwitches());
  // Narrator reads the state back by searching the text for this exact spelling, spaces included;
  // the same goes for "events_dropped" below.
  s += ", \"state\": {";
  // Calling an empty std::function would throw, so without a provider the object stays empty.
  if (state) {
    bool first = true;
    for (auto& [name, value] : state()) {
      if (!first) s += ", ";
      first = false;
      s += jsonString(name) + ": " + std::to_string(value);
    }
  }
  s += "}, \"nodes\": [";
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
  for (auto& e : events) {
    if (!first) s += ", ";
    first = false;
    s += e.json();
  }
  return s + "], \"events_dropped\": " + std::to_string(eventsDropped) + "}";
}

}  // namespace frontend
