#include "engine/touch.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/texture_cache.h"

namespace stage {

TouchDispatcher& TouchDispatcher::instance() {
  static TouchDispatcher d;
  return d;
}

void TouchDispatcher::addListenerWithSceneGraphPriority(Ref<TouchListener> listener, Node* node) {
  if (!listener || !node) return;
  listener->node_ = node;
  listener->removed_ = false;
  listeners_.push_back(std::move(listener));
}

void TouchDispatcher::removeListenersOf(Node* node) {
  if (listeners_.empty()) return;
  for (auto& l : listeners_)
    if (l->node_ == node) {
      l->removed_ = true;
      l->node_ = nullptr;
    }
  std::erase_if(listeners_, [](const Ref<TouchListener>& l) { return l->removed_; });
}

void TouchDispatcher::reset() {
  for (auto& l : listeners_) l->removed_ = true;
  listeners_.clear();
  active_.clear();
  root_ = nullptr;
}

namespace {
// Keeps the nodes a touch event is handed to, and the scenes they are in, until the event has
// been handed to every listener. A handler may ask for a scene change that ends a fade and
// releases its own scene; it must still run to its end on live memory. What the hold was the
// last to keep goes when the event is done, and with it the pages only it used.
class DispatchHold {
 public:
  DispatchHold() = default;
  DispatchHold(const DispatchHold&) = delete;
  DispatchHold& operator=(const DispatchHold&) = delete;
  void add(Node* n) {
    if (!n) return;
    Node* root = n;
    while (root->parent()) root = root->parent();
    held_.emplace_back(n);
    held_.emplace_back(root);
  }
  ~DispatchHold() {
    bool freed = false;
    for (auto& n : held_) {
      if (n->refCount() == 1) freed = true;
      n.reset();
    }
    if (freed) TextureCache::instance().collect();
  }

 private:
  std::vector<Ref<Node>> held_;
};

// Nodes of the tree in draw order (what is drawn last comes last).
void drawOrder(Node* n, std::vector<Node*>& out) {
  size_t i = 0;
  auto& kids = n->children();
  for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) drawOrder(kids[i].get(), out);
  out.push_back(n);
  for (; i < kids.size(); ++i) drawOrder(kids[i].get(), out);
}
}  // namespace

void TouchDispatcher::touchBegan(int id, Vec2 world) {
  Active& a = active_[id];
  a.touch = {id, world, world, world};
  a.claimants.clear();
  if (!root_ || listeners_.empty()) return;
  // Nothing here waits for pictures: boxes come from the page index and need no pixels, and
  // what the touch shows is drawn when its pages are in (the front ends hold the fade for it).
  std::vector<Node*> order;
  drawOrder(root_, order);
  std::vector<Ref<TouchListener>> asked;
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    for (auto& l : listeners_)
      if (l->node_ == *it) asked.push_back(l);
  DispatchHold hold;
  for (auto& l : asked) hold.add(l->node_);
  for (auto& l : asked) {
    if (l->removed_ || !l->onBegan) continue;
    if (l->onBegan(&active_[id].touch)) {
      active_[id].claimants.push_back(l);
      if (l->swallowTouches) break;
    }
  }
}

void TouchDispatcher::deliver(int id, Vec2 world, Phase phase) {
  auto found = active_.find(id);
  if (found == active_.end()) return;
  Touch touch = found->second.touch;
  touch.previousLocation = touch.location;
  touch.location = world;
  found->second.touch = touch;
  auto claimants = found->second.claimants;
  if (phase != Phase::Moved) active_.erase(found);
  DispatchHold hold;
  for (auto& l : claimants)
    if (!l->removed_) hold.add(l->node_);
  // A claim holds until the touch ends or the listener is released, also after its screen
  // has asked for another one and is fading out.
  for (auto& l : claimants) {
    if (l->removed_) continue;
    auto& fn = phase == Phase::Moved ? l->onMoved : phase == Phase::Ended ? l->onEnded
                                                                           : l->onCancelled;
    if (fn) fn(&touch);
  }
}

void TouchDispatcher::touchMoved(int id, Vec2 w) { deliver(id, w, Phase::Moved); }
void TouchDispatcher::touchEnded(int id, Vec2 w) { deliver(id, w, Phase::Ended); }
void TouchDispatcher::touchCancelled(int id, Vec2 w) { deliver(id, w, Phase::Cancelled); }

}  // namespace stage
