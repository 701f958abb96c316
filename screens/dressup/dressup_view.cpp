#include "screens/dressup/dressup_view.h"

stage::Ref<stage::Scene> DressUp_View::createScene() { return salon::createSceneFor<DressUp_View>("DressUp_View"); }

stage::Ref<DressUp_View> DressUp_View::create() { return salon::createScreen<DressUp_View>(); }

DressUp_View::~DressUp_View() = default;

bool DressUp_View::init() {
  if (!Layer::init()) return false;
  readVisibleSize();
  registerTouchHandlers();
  return true;
}
