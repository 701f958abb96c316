// stage: touch dispatch.
//
// Owns: single-touch listeners and the routing of touch events to them. A listener is attached
// to a node at scene-graph priority: listeners of nodes drawn on top are asked first. Every
// listener asked whose began callback returns true claims the touch and receives its moved,
// ended and cancelled events; a claiming listener that swallows stops the asking.
// A touch begins on the current scene only (during a fade, the incoming one); its claimants
// then receive its later events until it ends or the listener is released (its node
// destroyed), even when their scene is fading out. While an event is handed out, the nodes of
// the listeners asked and their scenes are kept alive: a handler whose scene change releases
// its own scene (ending a fade) still runs to its end, and the scene goes right after.
// Does not: own nodes. A node's listeners go when the node is destroyed.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace stage {

class Node;

struct Touch {
  int id = 0;
  Vec2 location;          // world point now
  Vec2 previousLocation;  // world point of the previous event
  Vec2 startLocation;     // world point where it began
};

class TouchListener : public RefCounted {
 public:
  static Ref<TouchListener> create() { return make<TouchListener>(); }
  std::function<bool(Touch*)> onBegan;  // true claims the touch
  std::function<void(Touch*)> onMoved, onEnded, onCancelled;
  bool swallowTouches = false;

 private:
  friend class TouchDispatcher;
  Node* node_ = nullptr;
  bool removed_ = false;
};

class TouchDispatcher {
 public:
  static TouchDispatcher& instance();
  // Attaches the listener to the node at scene-graph priority.
  void addListenerWithSceneGraphPriority(Ref<TouchListener> listener, Node* node);
  void removeListenersOf(Node* node);
  // The scene that receives touches (the scene manager sets it).
  void setRoot(Node* root) { root_ = root; }

  // Touch events from the platform, world coordinates.
  void touchBegan(int id, Vec2 world);
  void touchMoved(int id, Vec2 world);
  void touchEnded(int id, Vec2 world);
  void touchCancelled(int id, Vec2 world);

  size_t listenerCount() const { return listeners_.size(); }
  void reset();

 private:
  enum class Phase { Moved, Ended, Cancelled };
  void deliver(int id, Vec2 world, Phase phase);

  Node* root_ = nullptr;
  std::vector<Ref<TouchListener>> listeners_;
  struct Active {
    Touch touch;
    std::vector<Ref<TouchListener>> claimants;
  };
  std::unordered_map<int, Active> active_;
};

}  // namespace stage
