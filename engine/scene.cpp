/*
 * Sizes scenes and layers to the visible area and anchors them at the origin, with a counter that
 * can force layer initialisation to fail.
 */
#include "engine/scene.h"

#include "engine/scene_manager.h"

namespace stage {
namespace {
int failingInits = 0;
}

Ref<Scene> Scene::create() { return make<Scene>(); }

Scene::Scene() {
  setContentSize(SceneManager::instance().getVisibleSize());
  setAnchorPoint({0, 0});
}

bool Layer::init() {
  // A forced failure returns before anchor and size are set.
  if (failingInits > 0) {
    --failingInits;
    return false;
  }
  setAnchorPoint({0, 0});
  setContentSize(SceneManager::instance().getVisibleSize());
  return true;
}

void Layer::failNextInitsForTesting(int n) { failingInits = n; }

}  // namespace stage
