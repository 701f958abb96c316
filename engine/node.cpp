#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/action.h"
#include "engine/touch.h"

namespace stage {
Ref<Node> Node::create() { return make<Node>(); }

Node::Node() = default;

Node::~Node() {
  TouchDispatcher::instance().removeListenersOf(this);
  for (auto& child : children_) child->parent_ = nullptr;
}

void Node::addChild(Ref<Node> child) { addChild(std::move(child), 0); }

void Node::addChild(Ref<Node> child, int zOrder) {
  if (!child || child->parent_) return;
  child->parent_ = this;
  Node* raw = child.get();
  insertChild(std::move(child), zOrder);
  if (running_) raw->onEnter();
}

void Node::insertChild(Ref<Node> child, int zOrder) {
  child->zOrder_ = zOrder;
  // Upper bound: after every sibling with z <= zOrder, so the newcomer draws on top of its equals.
  auto at = std::upper_bound(children_.begin(), children_.end(), zOrder,
                             [](int z, const Ref<Node>& n) { return z < n->zOrder_; });
  children_.insert(at, std::move(child));
}

void Node::reorderChild(Node* child, int zOrder) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const Ref<Node>& n) { return n.get() == child; });
  if (it == children_.end()) return;
  Ref<Node> keep = *it;
  children_.erase(it);
  insertChild(std::move(keep), zOrder);
}

void Node::removeChild(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const Ref<Node>& n) { return n.get() == child; });
  if (it == children_.end()) return;
  Ref<Node> keep = *it;  // stays alive until the end of this call
  children_.erase(it);
  if (keep->running_) keep->onExit();
  keep->parent_ = nullptr;
}

void Node::removeFromParent() {
  if (parent_) parent_->removeChild(this);
}

void Node::removeAllChildren() {
  auto old = std::move(children_);
  children_.clear();
  for (auto& child : old) {
    if (child->running_) child->onExit();
    child->parent_ = nullptr;
  }
}

Affine Node::nodeToParentTransform() const {
  double radians = static_cast<double>(rotation_) * std::numbers::pi / 180.0;
  float cs = static_cast<float>(std::cos(radians)), sn = static_cast<float>(std::sin(radians));
  Affine t;
  // Clockwise rotation with Y up: (x, y) -> (x cos + y sin, -x sin + y cos).
  t.a = cs * scaleX_;
  t.b = -sn * scaleX_;
  t.c = sn * scaleY_;
  t.d = cs * scaleY_;
  float ax = anchor_.x * contentSize_.width, ay = anchor_.y * contentSize_.height;
  t.tx = position_.x - (t.a * ax + t.c * ay);
  t.ty = position_.y - (t.b * ax + t.d * ay);
  return t;
}

Affine Node::nodeToWorldTransform() const {
  Affine t = nodeToParentTransform();
  for (Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
  return t;
}

Rect Node::boundingBox() const {
  if (scaleX_ == 0 || scaleY_ == 0 || contentSize_.width <= 0 || contentSize_.height <= 0)
    return {position_.x, position_.y, 0, 0};
  return nodeToParentTransform().applyToSize(contentSize_);
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
  return nodeToWorldTransform().inverse().apply(world);
}

Vec2 Node::convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }

Action* Node::runAction(Ref<Action> action) {
  if (!action) return nullptr;
  Action* raw = action.get();
  actions_.push_back(std::move(action));
  raw->startWithTarget(this);
  return raw;
}

void Node::stopAction(Action* action) {
  auto it = std::find_if(actions_.begin(), actions_.end(),
                         [action](const Ref<Action>& a) { return a.get() == action; });
  if (it == actions_.end()) return;
  (*it)->markStopped();
  if (!steppingActions_) actions_.erase(it);  // while stepping, the sweep after it removes it
}

void Node::stopAllActions() {
  for (auto& a : actions_) a->markStopped();
  if (!steppingActions_) actions_.clear();
}

size_t Node::numberOfRunningActions() const {
  return static_cast<size_t>(std::count_if(actions_.begin(), actions_.end(),
                                           [](const Ref<Action>& a) { return !a->stopped(); }));
}

void Node::onEnter() {
  running_ = true;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onEnter();
}

void Node::onExit() {
  running_ = false;
  stopAllActions();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onExit();
}

void Node::tick(float dt) {
  if (!actions_.empty()) {
    // Steps the actions there were when the frame began. An action may stop others while it
    // steps; they are only marked then, and swept out with the finished ones afterwards.
    steppingActions_ = true;
    const size_t count = actions_.size();
    for (size_t i = 0; i < count; ++i)
      if (Action* a = actions_[i].get(); !a->stopped()) a->step(dt);
    steppingActions_ = false;
    std::erase_if(actions_, [](const Ref<Action>& a) {
      if (a->isDone()) a->markStopped();
      return a->stopped();
    });
  }
  if (updateScheduled_) update(dt);
  for (size_t i = 0; i < children_.size(); ++i) {
    Ref<Node> child = children_[i];  // alive through its own tick, whatever it removes
    child->tick(dt);
  }
}

void Node::visit(DrawList& list, const Affine& parentToWorld) {
  // A collapsed node (scale 0) and everything under it has no area: nothing to draw.
  if (!visible_ || scaleX_ == 0 || scaleY_ == 0) return;
  Affine toWorld = parentToWorld * nodeToParentTransform();
  // Children with negative z draw below this node's own content.
  size_t i = 0;
  for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i)
    children_[i]->visit(list, toWorld);
  draw(list, toWorld);
  for (; i < children_.size(); ++i) children_[i]->visit(list, toWorld);
}

}  // namespace stage
