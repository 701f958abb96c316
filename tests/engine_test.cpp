// The engine on its own: actions, geometry, draw order, touch routing, scenes and fades,
// and the texture cache's handling of bad pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/action.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/sprite.h"
#include "engine/texture_cache.h"
#include "engine/touch.h"
#include "engine/transition.h"
#include "tests/support/pictures.h"

using namespace stage;

namespace {

// Steps a node's actions by the given frame times.
void run(Node& n, std::initializer_list<float> frames) {
  // A frame time of 0 is passed on like the others, so the actions must bear a tick in which no
  // time goes by.
  for (float dt : frames) n.tick(dt);
}

// The seven frames add up to 2.0967 s, longer than the longest action here (1.1 s), and none of
// the durations falls on a frame boundary. moveTo's 0.7 s, for example, runs out inside the frame
// that goes from 0.4467 s to 0.9467 s, so the action has to clamp to its end instead of
// overshooting.
TEST(Actions, EndExactlyOnTheirEndValueWhateverTheFrames) {
  struct Case {
    const char* what;
    Ref<FiniteAction> action;
    // The predicates compare floats with == on purpose: the last step must set the end value
    // itself, not a sum of small steps that comes close to it.
    std::function<bool(const Node&)> atEnd;
  };
  Case cases[] = {
      {"moveTo", moveTo(0.7f, {123.25f, -7.5f}),
       [](const Node& n) { return n.position() == Vec2{123.25f, -7.5f}; }},
      {"scaleTo", scaleTo(0.5f, 1.1f, 0.9f),
       [](const Node& n) { return n.scaleX() == 1.1f && n.scaleY() == 0.9f; }},
      {"rotateBy", rotateBy(1.1f, 180), [](const Node& n) { return n.rotation() == 180.0f; }},
      {"fadeOut", fadeOut(1.0f), [](const Node& n) { return n.opacity() == 0; }},
      {"bounce moveTo", easeBounceInOut(moveTo(1.0f, {10, 20})),
       [](const Node& n) { return n.position() == Vec2{10, 20}; }},
  };
  for (auto& c : cases) {
    // Each case gets its own node, so it starts from the default position, scale, rotation and
    // opacity and sees no change made by another action.
    Ref<Node> n = Node::create();
    n->runAction(c.action);
    run(*n, {0.013f, 0.3f, 0.0f, 0.1337f, 0.5f, 0.25f, 0.9f});
    EXPECT_TRUE(c.atEnd(*n)) << c.what;
    // By the last frame, 0.9 s long, all the actions have run out, which also covers ticking a
    // node that has nothing left to run.
    EXPECT_EQ(n->numberOfRunningActions(), 0u) << c.what << " should be done and removed";
  }
}

// The first tick crosses the border between the parts: 0.75 s less the 0.5 s delay leaves 0.25 s,
// a quarter of the move, so x is 25. If the sequence dropped the rest of the tick, x would still
// be 0 here.
TEST(Actions, SequenceHandsLeftOverTimeToTheNextPart) {
  Ref<Node> n = Node::create();
  n->runAction(sequence({delay(0.5f), moveTo(1.0f, {100, 0})}));
  n->tick(0.75f);  // 0.25 s into the move
  EXPECT_FLOAT_EQ(n->position().x, 25);
  n->tick(0.75f);
  // Both ticks together make 1.5 s, the full length of the sequence, so the end value is compared
  // exactly.
  EXPECT_EQ(n->position().x, 100);
}

TEST(Actions, RepeatForeverKeepsTheCycleLength) {
  Ref<Node> n = Node::create();
  // Rest 1 s, then two half turns of 1.0 s and 1.1 s: one turn every 3.1 s.
  n->runAction(repeatForever(sequence({delay(1.0f), rotateBy(1.0f, 180), rotateBy(1.1f, 180)})));
  // 186 frames of 1/60 s are one whole cycle of 3.1 s, which gives 180 + 180 = 360 degrees. Time
  // lost or gained at a join between parts would show up as a wrong angle.
  for (int i = 0; i < 186; ++i) n->tick(1.0f / 60);  // 3.1 s
  EXPECT_NEAR(n->rotation(), 360, 1e-3);
  // The next 120 frames belong to the second cycle: one second of rest adds nothing, and one
  // second of the first half turn adds 180, giving 540. The angle goes on growing and does not
  // wrap at 360.
  for (int i = 0; i < 60 * 2; ++i) n->tick(1.0f / 60);  // 1 s rest + 1 s turning
  EXPECT_NEAR(n->rotation(), 540, 1e-3);
  EXPECT_EQ(n->numberOfRunningActions(), 1u);
}

// The two moves overlap for half a second. y goes to -50 with the first alone, to -150 while both
// run, then to -200 when the second ends; the last 0.5 s has nothing left to move. A moveBy that
// wrote start plus offset each frame would wipe out the other one's share.
TEST(Actions, MoveBysOnOneNodeAddUp) {
  Ref<Node> n = Node::create();
  n->runAction(moveBy(1.0f, {0, -100}));
  n->tick(0.5f);
  n->runAction(moveBy(1.0f, {0, -100}));
  run(*n, {0.5f, 0.5f, 0.5f});
  EXPECT_NEAR(n->position().y, -200, 1e-3);
}

// A fade that began by setting the opacity to 0 would make a visible node blink, so the first half
// checks that a node at 255 stays there.
TEST(Actions, FadeInStartsFromTheCurrentOpacity) {
  Ref<Node> n = Node::create();
  n->setOpacity(255);
  n->runAction(fadeIn(0.5f));
  n->tick(0.1f);
  EXPECT_EQ(n->opacity(), 255);
  n->setOpacity(0);
  // The first fade still has 0.4 s to go when this one starts, so both are ticked below. The
  // expected value is half of 255, which means the later fade, starting from 0, must have the last
  // word.
  n->runAction(fadeIn(1.0f));
  n->tick(0.5f);
  // Halfway is 127.5, and the tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(n->opacity(), 128, 1);
}

TEST(Actions, BounceEasingEndPoints) {
  EXPECT_EQ(bounceInOut(0), 0.0f);
  EXPECT_EQ(bounceInOut(1), 1.0f);
  EXPECT_FLOAT_EQ(bounceInOut(0.5f), 0.5f);
  // Adding 0.01f repeatedly gathers rounding error, so the loop may not hit 1 exactly; the exact
  // ends are tested separately above. The loop itself checks that the bounce never leaves the
  // range from 0 to 1, as that would carry a node past its start or target.
  for (float t = 0; t <= 1; t += 0.01f) {
    EXPECT_GE(bounceInOut(t), 0.0f);
    EXPECT_LE(bounceInOut(t), 1.0f);
  }
}

// Stopping leaves the node where it was at half time: it neither jumps to the end nor goes back to
// the start.
TEST(Actions, StoppedActionsNoLongerChangeTheNode) {
  Ref<Node> n = Node::create();
  n->runAction(moveTo(1.0f, {100, 0}));
  n->tick(0.5f);
  n->stopAllActions();
  n->tick(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 50);
}

// The anchor is the point of the node that sits at its position, and scale and rotation work
// around it. Stretched by 2 and 0.5, the node is 200 x 25, so its box starts at 200 - 100 = 100
// and 300 - 12.5 = 287.5. A quarter turn swaps the sides to 50 x 100, which puts the corner at
// 175, 250.
TEST(Geometry, BoundingBoxFollowsPositionAnchorScaleAndRotation) {
  struct Case {
    const char* what;
    Vec2 anchor;
    float scaleX, scaleY, rotation;
    Rect box;
  };
  // A 100 x 50 node at (200, 300).
  Case cases[] = {
      {"centre anchor", {0.5f, 0.5f}, 1, 1, 0, {150, 275, 100, 50}},
      {"corner anchor", {0, 0}, 1, 1, 0, {200, 300, 100, 50}},
      {"stretched", {0.5f, 0.5f}, 2, 0.5f, 0, {100, 287.5f, 200, 25}},
      {"quarter turn", {0.5f, 0.5f}, 1, 1, 90, {175, 250, 50, 100}},
      {"half turn", {0.5f, 0.5f}, 1, 1, 180, {150, 275, 100, 50}},
  };
  for (auto& c : cases) {
    Ref<Node> n = Node::create();
    n->setContentSize({100, 50});
    n->setPosition(200, 300);
    n->setAnchorPoint(c.anchor);
    n->setScale(c.scaleX, c.scaleY);
    n->setRotation(c.rotation);
    Rect b = n->boundingBox();
    // The comparison allows a small error because turning by 90 or 180 degrees goes through sines
    // and cosines that floats cannot hold exactly.
    EXPECT_NEAR(b.x, c.box.x, 1e-3) << c.what;
    EXPECT_NEAR(b.y, c.box.y, 1e-3) << c.what;
    EXPECT_NEAR(b.width, c.box.width, 1e-3) << c.what;
    EXPECT_NEAR(b.height, c.box.height, 1e-3) << c.what;
  }
  Ref<Node> turned = Node::create();
  turned->setContentSize({100, 100});
  turned->setRotation(45);
  // The width of a square turned by 45 degrees is its diagonal, 100 times the square root of 2.
  EXPECT_NEAR(turned->boundingBox().width, 141.421f, 1e-2) << "box around the rotated square";
}

TEST(Geometry, ScaleZeroGivesABoxThatContainsAndMeetsNothing) {
  Ref<Node> n = Node::create();
  n->setContentSize({100, 100});
  n->setPosition(50, 50);
  n->setRotation(30);
  // This rectangle covers the node's surroundings amply, so a failed meeting can only come from
  // the box being empty. Both directions are asked because either side may be the empty one.
  Rect everything{-1000, -1000, 3000, 3000};
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}}) {
    n->setScale(x, y);
    Rect b = n->boundingBox();
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(b.containsPoint({50, 50})) << "scale " << x << "," << y;
    EXPECT_FALSE(b.intersectsRect(everything));
    EXPECT_FALSE(everything.intersectsRect(b));
  }
  // Edges are inclusive, so a box of no size would still contain its own corner if emptiness were
  // not treated apart.
  Rect edge{0, 0, 10, 10};
  EXPECT_TRUE(edge.containsPoint({10, 10})) << "edges count as inside";
  EXPECT_TRUE(edge.intersectsRect({10, 10, 5, 5})) << "touching boxes meet";
}

// Children are kept sorted by z, and a new child goes behind those with the same z in the list, so
// it is drawn later and on top. The list gives d (-1), b (0), then a and c (both 10) in order of
// arrival.
TEST(Nodes, EqualZDrawsInOrderOfArrivalAndReorderMovesToTheTopOfItsZ) {
  Ref<Node> parent = Node::create();
  auto add = [&](const char* name, int z) {
    Ref<Node> n = Node::create();
    n->setName(name);
    parent->addChild(n, z);
    // The raw pointer stays valid after the local Ref goes because the parent holds the child.
    return n.get();
  };
  Node* a = add("a", 10);
  add("b", 0);
  add("c", 10);
  add("d", -1);
  auto names = [&] {
    std::string s;
    for (auto& c : parent->children()) s += c->name();
    return s;
  };
  EXPECT_EQ(names(), "dbac");
  // The z does not change, yet a moves behind c in the list: a reorder counts as a new arrival.
  parent->reorderChild(a, 10);
  EXPECT_EQ(names(), "dbca");
  parent->reorderChild(a, 500);
  // After a has moved to the end, index 2 is c. Its new z of 20 is still below a's 500, so the
  // order stays the same.
  parent->reorderChild(parent->children()[2].get(), 20);  // c
  EXPECT_EQ(names(), "dbca");
}

// A scene whose screen listens to touches and counts what reaches it.
struct Probe {
  int began = 0, moved = 0, ended = 0, cancelled = 0;
  // The callbacks hold a pointer to this probe, so it must not be moved or destroyed while touches
  // can still reach the listener. One probe may be attached more than once; its counts then add
  // up.
  Ref<TouchListener> attach(Node* node, bool claim, bool swallow = false) {
    Ref<TouchListener> l = TouchListener::create();
    // The return value decides the rest: only a listener that returns true here gets the later
    // moves and the end of that touch.
    l->onBegan = [this, claim](Touch*) {
      ++began;
      return claim;
    };
    l->onMoved = [this](Touch*) { ++moved; };
    l->onEnded = [this](Touch*) { ++ended; };
    l->onCancelled = [this](Touch*) { ++cancelled; };
    l->swallowTouches = swallow;
    TouchDispatcher::instance().addListenerWithSceneGraphPriority(l, node);
    return l;
  }
};

// The scene manager is a single object shared by the whole process, so the fixture resets it
// before and after each test; otherwise a scene left running would leak into the next one.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneManager::instance().reset();
    SceneManager::instance().setGLView(make<GLView>("test", Size{768, 1024}));
  }
  void TearDown() override { SceneManager::instance().reset(); }
  // The pointer handed out through layerOut is borrowed: the scene owns the layer, so it is good
  // only while that scene lives.
  static Ref<Scene> sceneWithLayer(const char* name, Node** layerOut = nullptr) {
    Ref<Scene> s = Scene::create();
    s->setName(name);
    Ref<Layer> layer = make<Layer>();
    layer->init();
    if (layerOut) *layerOut = layer.get();
    s->addChild(layer);
    return s;
  }
};

TEST_F(SceneTest, TouchGoesToClaimingListenersTopmostFirst) {
  Node* layer;
  SceneManager::instance().runWithScene(sceneWithLayer("s", &layer));
  Ref<Node> top = Node::create();
  layer->addChild(top, 5);
  Probe bottom, refusing;
  bottom.attach(layer, true);
  // The refusing listener sits on the node with the higher z, so it is asked first. Its refusal
  // must let the touch go on to the layer below.
  refusing.attach(top.get(), false);
  auto& d = TouchDispatcher::instance();
  d.touchBegan(0, {1, 1});
  d.touchMoved(0, {2, 2});
  d.touchEnded(0, {2, 2});
  EXPECT_EQ(refusing.began, 1);
  EXPECT_EQ(refusing.moved + refusing.ended, 0) << "a listener that did not claim hears no more";
  EXPECT_EQ(bottom.began, 1);
  EXPECT_EQ(bottom.moved, 1);
  EXPECT_EQ(bottom.ended, 1);
  // Touch 0 has ended, so its claim is gone and a late move with the same id finds no listener.
  d.touchMoved(0, {3, 3});
  EXPECT_EQ(bottom.moved, 1) << "an ended touch delivers nothing more";

  Probe swallower;
  // This listener goes on the same top node, but it claims and swallows. The layer's count
  // therefore stays at the 1 it had from touch 0.
  swallower.attach(top.get(), true, true);
  d.touchBegan(1, {1, 1});
  d.touchCancelled(1, {1, 1});
  EXPECT_EQ(swallower.began, 1);
  EXPECT_EQ(swallower.cancelled, 1);
  EXPECT_EQ(bottom.began, 1) << "a swallowing listener on top keeps the touch";
}

// Counts live instances so tests can see scenes being released.
struct Counted : Layer {
  // The tests compare this with absolute numbers, which works only because TearDown lets go of the
  // scenes of one test before the next begins.
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};

// The pointer returned in out does not keep the layer alive. Once the scene is released it
// dangles, so tests use it only while the scene is held by the manager.
Ref<Scene> countedScene(const char* name, Counted** out = nullptr) {
  Ref<Scene> s = Scene::create();
  s->setName(name);
  Ref<Counted> c = make<Counted>();
  c->init();
  if (out) *out = c.get();
  s->addChild(c);
  return s;
}

TEST_F(SceneTest, FadeReleasesTheOldSceneWhenItEndsAndKeepsItsActionsRunning) {
  auto& m = SceneManager::instance();
  Counted* first;
  m.runWithScene(countedScene("first", &first));
  Probe oldScreen, newScreen;
  oldScreen.attach(first, true);
  // The test keeps its own Ref to the mover, so it can be read whatever happens to the scene.
  Ref<Node> mover = Node::create();
  first->addChild(mover);
  mover->runAction(moveTo(1.0f, {100, 0}));
  Counted* second;
  m.replaceScene(TransitionFade::create(1.0f, countedScene("second", &second)));
  newScreen.attach(second, true);
  EXPECT_EQ(m.currentScene()->name(), "second") << "the incoming screen is current at once";
  EXPECT_EQ(Counted::alive, 2);

  // Thirty frames are 0.5 s, half of both the move and the fade: x is about 50, and the overlay is
  // at its darkest.
  for (int i = 0; i < 30; ++i) m.drawFrame(1.0f / 60);
  EXPECT_NEAR(mover->position().x, 50, 0.5) << "the old screen's actions go on during the fade";
  // During a fade the running scene is the transition itself, while currentScene() already names
  // the incoming one. The cast holds only until the fade ends.
  auto* fade = static_cast<TransitionFade*>(m.runningScene());
  EXPECT_EQ(fade->overlayOpacity(), 255) << "black in the middle of the fade";
  TouchDispatcher::instance().touchBegan(0, {5, 5});
  TouchDispatcher::instance().touchEnded(0, {5, 5});
  EXPECT_EQ(oldScreen.began, 0) << "the outgoing screen receives no touches";
  EXPECT_EQ(newScreen.began, 1);

  // With the 30 frames before, this makes 61, one more than the 60 the fade lasts, so this test
  // does not depend on the exact frame in which it ends.
  for (int i = 0; i < 31; ++i) m.drawFrame(1.0f / 60);
  EXPECT_FALSE(m.runningScene()->isTransition());
  EXPECT_EQ(Counted::alive, 1) << "the old scene is released when the fade ends";
  EXPECT_EQ(m.runningScene()->name(), "second");
}

// A touch claimed on a screen that then asks for another one (a tap on a button) stays with
// that screen's listener through the fade, until the touch ends or the listener goes.
TEST_F(SceneTest, AClaimedTouchKeepsItsListenerThroughAFadeUntilItEndsOrTheListenerGoes) {
  auto& m = SceneManager::instance();
  auto& d = TouchDispatcher::instance();
  Counted* first;
  m.runWithScene(countedScene("first", &first));
  Probe oldScreen, newScreen;
  oldScreen.attach(first, true);
  // Both touches are claimed before the replacement; the claim, not the scene on screen, decides
  // where their later events go.
  d.touchBegan(0, {5, 5});  // ends during the fade
  d.touchBegan(1, {6, 6});  // still down when the old screen is released
  Counted* second;
  m.replaceScene(TransitionFade::create(1.0f, countedScene("second", &second)));
  newScreen.attach(second, true);

  d.touchMoved(0, {7, 7});
  d.touchMoved(1, {8, 8});
  for (int i = 0; i < 30; ++i) m.drawFrame(1.0f / 60);
  d.touchMoved(0, {9, 9});
  d.touchEnded(0, {9, 9});
  // Three moves arrived: one for each touch right after the replacement and one more for touch 0
  // in mid-fade.
  EXPECT_EQ(oldScreen.moved, 3);
  EXPECT_EQ(oldScreen.ended, 1);
  EXPECT_EQ(newScreen.moved + newScreen.ended, 0) << "the new screen never claimed them";

  for (int i = 0; i < 31; ++i) m.drawFrame(1.0f / 60);
  ASSERT_EQ(Counted::alive, 1) << "the old screen and its listener are released";
  // Touch 1 is still down, but its listener died with the old scene. Its events must be dropped:
  // they may neither call the dead listener nor pass to the new screen, which did not see the
  // touch begin.
  d.touchMoved(1, {10, 10});
  d.touchCancelled(1, {10, 10});
  EXPECT_EQ(oldScreen.moved, 3);
  EXPECT_EQ(oldScreen.cancelled, 0);
  EXPECT_EQ(newScreen.moved + newScreen.cancelled, 0);
}

// 1.0f / 60 is rounded, so sixty of them need not add up to exactly 1. The fade has to absorb that
// error and still end on frame 60, neither one early nor one late.
TEST_F(SceneTest, AOneSecondFadeEndsOnTheSixtiethFrameOfASixtiethOfASecond) {
  auto& m = SceneManager::instance();
  m.runWithScene(countedScene("a"));
  m.replaceScene(TransitionFade::create(1.0f, countedScene("b")));
  for (int i = 0; i < 59; ++i) m.drawFrame(1.0f / 60);
  EXPECT_TRUE(m.runningScene()->isTransition()) << "59 frames are not a second yet";
  m.drawFrame(1.0f / 60);
  EXPECT_FALSE(m.runningScene()->isTransition()) << "60 frames are one second";
  EXPECT_EQ(Counted::alive, 1);
}

TEST_F(SceneTest, ReplaceDuringAFadeEndsItAtOnceAndReleasesEverythingOnce) {
  auto& m = SceneManager::instance();
  m.runWithScene(countedScene("a"));
  m.replaceScene(TransitionFade::create(1.0f, countedScene("b")));
  m.drawFrame(0.2f);
  // A second replacement finishes the first fade on the spot: a is dropped, b becomes the outgoing
  // scene and c the incoming one, which leaves two layers alive.
  m.replaceScene(TransitionFade::create(1.0f, countedScene("c")));
  EXPECT_EQ(Counted::alive, 2) << "a is released at once; b fades out to c";
  auto* fade = static_cast<TransitionFade*>(m.runningScene());
  EXPECT_EQ(fade->outgoing()->name(), "b");
  EXPECT_EQ(fade->incoming()->name(), "c");
  // The plain replacement drops the running fade along with b and c, so the fade pointer above
  // must not be used from here on.
  m.replaceScene(countedScene("d"));  // a plain replace during a fade
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_EQ(m.currentScene()->name(), "d");
  m.drawFrame(1.0f / 60);
  // Scene d holds just an empty layer, so a batch in the list could come only from something left
  // over, such as the fade's black overlay.
  EXPECT_EQ(m.drawList().batches().size(), 0u) << "nothing half-drawn from an old fade";
}

// The view changes size while a screen is on show (a window made smaller or larger): the screen
// keeps the world it was built for until the next one, and a fade's veil covers the world on
// show, the old screen's before the middle and the new one's after it.
TEST_F(SceneTest, AFadesVeilCoversTheWorldOfTheScreenOnShowAfterTheViewChangesSize) {
  auto& m = SceneManager::instance();
  struct Case {
    const char* what;
    Size after;
  } cases[] = {{"a smaller view", {480, 640}}, {"a larger view", {900, 1200}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.reset();
    m.setGLView(make<GLView>("test", Size{768, 1024}));
    m.runWithScene(countedScene("old"));
    m.getGLView()->setFrameSize(c.after);
    m.replaceScene(TransitionFade::create(1.0f, countedScene("new")));
    auto veilCorner = [&m] {
      const DrawList::Veil* veil = m.drawList().veil();
      EXPECT_NE(veil, nullptr);
      if (!veil) return Size{};
      const QuadVertex& topRight = m.drawList().vertices()[static_cast<size_t>(veil->quad) * 4 + 3];
      return Size{topRight.x, topRight.y};
    };
    for (int i = 0; i < 15; ++i) m.drawFrame(1.0f / 60);  // a quarter in: the old screen
    auto* fade = static_cast<TransitionFade*>(m.runningScene());
    ASSERT_EQ(fade->shown()->name(), "old");
    Size corner = veilCorner();
    EXPECT_EQ(corner.width, 768);
    EXPECT_EQ(corner.height, 1024);
    for (int i = 0; i < 30; ++i) m.drawFrame(1.0f / 60);  // three quarters: the new one
    ASSERT_EQ(fade->shown()->name(), "new");
    corner = veilCorner();
    EXPECT_EQ(corner.width, c.after.width);
    EXPECT_EQ(corner.height, c.after.height);
  }
}

TEST_F(SceneTest, StoppedFrameLoopAdvancesNothing) {
  auto& m = SceneManager::instance();
  Node* layer;
  m.runWithScene(sceneWithLayer("s", &layer));
  layer->runAction(moveTo(1.0f, {100, 0}));
  m.stopAnimation();
  // Sixty frames would be enough to finish the move if the stopped loop let time through.
  for (int i = 0; i < 60; ++i) m.drawFrame(1.0f / 60);
  EXPECT_EQ(layer->position().x, 0);
  m.startAnimation();
  // The time spent stopped is not made up afterwards: this half second alone moves the layer to
  // 50.
  m.drawFrame(0.5f);
  EXPECT_FLOAT_EQ(layer->position().x, 50);
}

TEST_F(SceneTest, ANodeLeavingTheSceneStopsItsActions) {
  Node* layer;
  SceneManager::instance().runWithScene(sceneWithLayer("s", &layer));
  Ref<Node> n = Node::create();
  layer->addChild(n);
  n->runAction(moveTo(1.0f, {100, 0}));
  // The local Ref keeps the node alive after its removal, so its list of actions can still be
  // read.
  n->removeFromParent();
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

// Without a sink each line goes to stderr as "L/TAG: TEXT", L being logcat's letter.
TEST(Log, TheDefaultPrinterLabelsEachLevelWithItsLetter) {
  // A null sink brings back the default printer, in case an earlier test installed its own.
  setLogSink(nullptr);
  struct Case {
    LogLevel level;
    const char* line;
  } cases[] = {{LogLevel::Debug, "D/t: a 1\n"},
               {LogLevel::Info, "I/t: a 1\n"},
               {LogLevel::Warn, "W/t: a 1\n"},
               {LogLevel::Error, "E/t: a 1\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    logTagged(c.level, "t", "a %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  // The short forms supply the tag "stage" themselves; log() prints at debug level and logError()
  // at error level.
  log("x");
  logError("y");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "D/stage: x\nE/stage: y\n");
}

// Bad pictures: one error line naming the file, once, and an empty texture.
class BadPictures : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs running side by side out of each other's
  // files. The cache outlives each test, so it is emptied before it is pointed at the new folder.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("salon_pictures_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    TextureCache::instance().clear();
    TextureCache::instance().setAssetsRoot(dir.string());
    // The sink holds a pointer to the fixture, which is why TearDown removes it before the fixture
    // goes away. Only errors are collected; lower levels do not count.
    setLogSink([this](LogLevel level, const std::string&, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
  }
  void TearDown() override {
    setLogSink(nullptr);
    TextureCache::instance().clear();
    TextureCache::instance().setAssetsRoot("assets");
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read at once.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  }
  // A w x h picture, transparent but for an opaque red block at (bx, by) of bw x bh.
  static std::vector<uint8_t> png(uint32_t w, uint32_t h, uint32_t bx, uint32_t by, uint32_t bw,
                                  uint32_t bh) {
    // Widening w first makes the whole product size_t, so large pictures do not overflow 32 bits.
    // The zero fill makes each pixel transparent.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (uint32_t y = by; y < by + bh; ++y)
      for (uint32_t x = bx; x < bx + bw; ++x) {
        // A pixel takes four bytes, red first and alpha last; green and blue keep their zeros.
        pixels[(y * w + x) * 4] = 255;
        pixels[(y * w + x) * 4 + 3] = 255;
      }
    return encode(w, h, pixels);
  }
  static std::vector<uint8_t> png(uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    // Starting at byte 3 and stepping by 4 touches only the alpha bytes, which gives an opaque
    // black picture.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return encode(w, h, pixels);
  }
  static std::vector<uint8_t> encode(uint32_t w, uint32_t h, std::vector<uint8_t>& pixels) {
    return salon_test::encodePng(w, h, pixels);
  }
  std::filesystem::path dir;
  std::vector<std::string> errors;
};

TEST_F(BadPictures, EachGivesOneErrorNamingItAndAnEmptySprite) {
  write("good.png", png(3, 2));
  auto truncated = png(64, 64);
  // Half the bytes keep a valid beginning, so the decoder starts on the picture and fails partway.
  truncated.resize(truncated.size() / 2);
  write("truncated.png", truncated);
  write("text.png", {'h', 'e', 'l', 'l', 'o'});
  // One pixel over the limit in width and a single row in height tests the size check without a
  // big picture.
  write("huge.png", png(kMaxPictureSide + 1, 1));
  Ref<Sprite> good = Sprite::create("good.png");
  EXPECT_EQ(good->contentSize(), (Size{3, 2}));
  EXPECT_TRUE(errors.empty());
  for (const char* name : {"missing.png", "truncated.png", "text.png", "huge.png"}) {
    errors.clear();
    Ref<Sprite> s = Sprite::create(name);
    // The second sprite must reuse the remembered failure. Trying the file again would log a
    // second error and break the count below.
    Ref<Sprite> again = Sprite::create(name);
    EXPECT_EQ(s->contentSize(), (Size{0, 0})) << name;
    EXPECT_TRUE(s->boundingBox().empty()) << name;
    ASSERT_EQ(errors.size(), 1u) << name << " should be reported once";
    EXPECT_NE(errors[0].find(name), std::string::npos) << errors[0];
  }
}

}  // namespace

namespace {

// The picture is 768 x 1024, but only a 20 x 10 block is visible. With a rim of one pixel on each
// side the page is 22 x 12, which at 4 bytes a pixel is 1056 bytes instead of over 3 million.
TEST_F(BadPictures, TheCacheKeepsOnlyThePicturesVisibleRectangle) {
  write("layer.png", png(768, 1024, 300, 400, 20, 10));
  Ref<Sprite> s = Sprite::create("layer.png");
  const Texture& t = *s->texture();
  EXPECT_EQ(s->contentSize(), (Size{768, 1024})) << "layout and touch use the whole picture";
  EXPECT_EQ((std::vector<int>{t.trimX, t.trimY, t.trimWidth, t.trimHeight}),
            (std::vector<int>{300, 400, 20, 10}));
  ASSERT_NE(t.page, nullptr);
  EXPECT_EQ(t.page->pixels.size(), 22u * 12u * 4u)
      << "only the visible rectangle and a transparent rim around it stay in memory";
  // pixelAt takes coordinates of the whole picture, not of the page. These two points are the
  // first and last pixels of the block: 300 + 20 - 1 = 319 and 400 + 10 - 1 = 409.
  EXPECT_EQ(t.pixelAt(300, 400)[0], 255);
  EXPECT_EQ(t.pixelAt(319, 409)[3], 255);
  // A block of 0 x 0 leaves the picture fully transparent, so it has no visible rectangle, but it
  // must keep its full size for layout.
  write("empty.png", png(64, 64, 0, 0, 0, 0));
  Ref<Sprite> empty = Sprite::create("empty.png");
  EXPECT_EQ(empty->texture()->trimWidth, 0);
  EXPECT_EQ(empty->texture()->page, nullptr) << "nothing to keep, nothing to draw";
  EXPECT_EQ(empty->contentSize(), (Size{64, 64}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
