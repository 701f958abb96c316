#include "screens/spa/spa_view.h"

stage::Ref<stage::Scene> SPA_View::createScene() { return salon::createSceneFor<SPA_View>("SPA_View"); }

stage::Ref<SPA_View> SPA_View::create() { return salon::createScreen<SPA_View>(); }

SPA_View::~SPA_View() = default;

bool SPA_View::init() {
  if (!Layer::init()) return false;
  readVisibleSize();
  registerTouchHandlers();
  return true;
}
