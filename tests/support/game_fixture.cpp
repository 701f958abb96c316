/*
 * Lets a test drive a headless game by node name. Lookups go through node(), which turns a missing
 * name into a recorded test failure, and the size, visibility and overlap checks build on it.
 * Sizes are compared through sx() and sy(), so the same checks work on every visible area.
 */
#include "tests/support/game_fixture.h"

#include "screens/frame/game_state.h"

namespace salon_test {

void GameTest::start(stage::Size visible, const std::string& assets) {
  // The old game is destroyed before the shared state is reset, so nothing it does while closing
  // can leak into the new game's state.
  game.reset();
  salon::resetSharedState();
  game = std::make_unique<headless::HeadlessGame>(visible, assets);
  game->setStateProvider(salon::sharedStateTable);
  ASSERT_TRUE(game->launch());
}

stage::Node& GameTest::node(const std::string& name) {
  stage::Node* n = game->find(name);
  if (!n) {
    ADD_FAILURE() << "no node named " << name << " on " << game->screen();
    // ADD_FAILURE does not stop the test, so the caller still needs a valid reference; later
    // misses share this one node.
    static stage::Ref<stage::Node> dummy = stage::Node::create();
    return *dummy;
  }
  return *n;
}

stage::Sprite& GameTest::sprite(const std::string& name) {
  auto* s = dynamic_cast<stage::Sprite*>(&node(name));
  if (!s) {
    ADD_FAILURE() << name << " is not a sprite";
    static stage::Ref<stage::Sprite> dummy = stage::make<stage::Sprite>();
    return *dummy;
  }
  return *s;
}

stage::Vec2 GameTest::centre(const std::string& name) {
  stage::Vec2 c;
  EXPECT_TRUE(game->centreOf(name, c)) << "no node named " << name << " on " << game->screen();
  return c;
}

void GameTest::tapAndSettle(const std::string& name, double seconds) {
  tapOn(name);
  game->wait(seconds);
}

void GameTest::openActivity(const std::string& button, const std::string& screen) {
  tapAndSettle("Play_Button");
  game->wait(1.0);  // the menu's buttons slide in
  tapAndSettle(button);
  ASSERT_EQ(game->screen(), screen);
}

bool GameTest::shown(const std::string& name) {
  stage::Node& n = node(name);
  // Full size means the screen's own factors, so on a 1536x1024 area a shown node has scale (2,
  // 1).
  return n.scaleX() == sx() && n.scaleY() == sy();
}

bool GameTest::hidden(const std::string& name) {
  stage::Node& n = node(name);
  return n.scaleX() == 0 && n.scaleY() == 0;
}

stage::Size GameTest::designSize(const std::string& name) {
  stage::Rect box = node(name).boundingBox();
  return {box.width / sx(), box.height / sy()};
}

std::vector<std::string> GameTest::shownBoxesMeeting(const std::string& name,
                                                     const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  stage::Rect box = node(name).boundingBox();
  // Only direct children of the layer are looked at, and a game without a layer gives an empty
  // list.
  if (!game->screenLayer()) return out;
  for (auto& child : game->screenLayer()->children()) {
    const std::string& other = child->name();
    if (other == name) continue;
    bool wanted = false;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    for (auto& p : prefixes) wanted = wanted || other.rfind(p, 0) == 0;
    if (wanted && child->boundingBox().intersectsRect(box)) out.push_back(other);
  }
  return out;
}

std::vector<std::string> GameTest::effectsPlayed() const {
  std::vector<std::string> out;
  for (auto& e : game->eventsOf("effect", "play")) out.push_back(e.file);
  return out;
}

}  // namespace salon_test
