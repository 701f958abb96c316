#include "screens/makeup/makeup_view.h"

stage::Ref<stage::Scene> MakeUp_View::createScene() { return salon::createSceneFor<MakeUp_View>("MakeUp_View"); }

stage::Ref<MakeUp_View> MakeUp_View::create() { return salon::createScreen<MakeUp_View>(); }

MakeUp_View::~MakeUp_View() = default;

bool MakeUp_View::init() {
  if (!Layer::init()) return false;
  readVisibleSize();
  registerTouchHandlers();
  return true;
}
