// stage: nodes, the scene graph.
//
// Owns: position, anchor, scale, rotation, visibility, opacity, z-order, name, children and
// the node's timed actions. A parent holds counted references to its children; removing a
// child releases it. Children are kept in draw order: by z-order, and at equal z-order by
// order of arrival (a later child, or one reordered later, draws on top).
// Does not: draw pictures (Sprite does) or dispatch touches (touch.h does).
// Coordinates: a node's position is where its anchor point (default: centre) sits in the
// parent's space; rotation is in degrees, positive turns clockwise on screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace stage {

class Action;
class DrawList;

class Node : public RefCounted {
 public:
  static Ref<Node> create();
  Node();
  ~Node() override;

  // Debug name, used by dumps and tests to find the node.
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  // "node", "sprite", "particles", …: what the dump calls this kind of node.
  virtual const char* kind() const { return "node"; }

  void setPosition(Vec2 p) { position_ = p; }
  void setPosition(float x, float y) { position_ = {x, y}; }
  Vec2 position() const { return position_; }
  // Anchor in fractions of the content size, (0.5, 0.5) = centre.
  void setAnchorPoint(Vec2 a) { anchor_ = a; }
  Vec2 anchorPoint() const { return anchor_; }
  // Untransformed size in pixels (a sprite's picture size).
  void setContentSize(Size s) { contentSize_ = s; }
  Size contentSize() const { return contentSize_; }
  void setScale(float s) { scaleX_ = scaleY_ = s; }
  void setScale(float x, float y) { scaleX_ = x; scaleY_ = y; }
  void setScaleX(float s) { scaleX_ = s; }
  void setScaleY(float s) { scaleY_ = s; }
  float scaleX() const { return scaleX_; }
  float scaleY() const { return scaleY_; }
  // Degrees, clockwise.
  void setRotation(float degrees) { rotation_ = degrees; }
  float rotation() const { return rotation_; }
  // An invisible node and its children are not drawn; its box still counts for touches.
  void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  // 0 transparent … 255 opaque. Applies to this node only (children keep their own).
  void setOpacity(uint8_t o) { opacity_ = o; }
  uint8_t opacity() const { return opacity_; }

  int localZOrder() const { return zOrder_; }

  // Adds a child at z-order 0 / at the given z-order; it draws above siblings of equal z.
  void addChild(Ref<Node> child);
  void addChild(Ref<Node> child, int zOrder);
  // New z-order for a child; it counts as newly arrived among siblings of that z-order.
  void reorderChild(Node* child, int zOrder);
  void removeChild(Node* child);
  void removeFromParent();
  void removeAllChildren();
  const std::vector<Ref<Node>>& children() const { return children_; }
  Node* parent() const { return parent_; }

  // Transform from this node's space (origin at its bottom-left) to the parent's.
  Affine nodeToParentTransform() const;
  Affine nodeToWorldTransform() const;
  // Axis-aligned box in the parent's space around the transformed content rectangle.
  // Empty (contains nothing, meets nothing) when either scale is 0 or the content is empty.
  Rect boundingBox() const;
  Vec2 convertToNodeSpace(Vec2 world) const;
  Vec2 convertToWorldSpace(Vec2 local) const;

  // Starts an action on this node; it advances while the node is part of a running scene.
  Action* runAction(Ref<Action> action);
  void stopAction(Action* action);
  void stopAllActions();
  size_t numberOfRunningActions() const;

  // Per-frame hook for nodes that animate by themselves (emitters); off unless scheduled.
  virtual void update(float dt) { (void)dt; }
  void scheduleUpdate() { updateScheduled_ = true; }
  void unscheduleUpdate() { updateScheduled_ = false; }

  // Called when the node joins / leaves a running scene. Leaving stops its actions.
  virtual void onEnter();
  virtual void onExit();
  bool isRunning() const { return running_; }

  // Advances actions and updates of this node and its children by dt seconds.
  void tick(float dt);
  // Appends this node and its visible children to the draw list.
  void visit(DrawList& list, const Affine& parentToWorld);

 protected:
  // Draws this node's own content with its node-to-world transform.
  virtual void draw(DrawList& list, const Affine& nodeToWorld) {
    (void)list;
    (void)nodeToWorld;
  }

 private:
  void insertChild(Ref<Node> child, int zOrder);

  std::string name_;
  Vec2 position_;
  Vec2 anchor_{0.5f, 0.5f};
  Size contentSize_;
  float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
  bool visible_ = true;
  bool running_ = false;
  bool updateScheduled_ = false;
  bool steppingActions_ = false;
  uint8_t opacity_ = 255;
  int zOrder_ = 0;
  Node* parent_ = nullptr;
  std::vector<Ref<Node>> children_;
  std::vector<Ref<Action>> actions_;
};

}  // namespace stage
