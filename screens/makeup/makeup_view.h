// MakeUp_View: an activity screen (being built: only the common opening of its build step so far).
#pragma once

#include "app/screen.h"

class MakeUp_View : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<MakeUp_View> create();
  ~MakeUp_View() override;

  bool init() override;
};
