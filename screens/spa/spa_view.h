// SPA_View: an activity screen (being built: only the common opening of its build step so far).
#pragma once

#include "app/screen.h"

class SPA_View : public salon::Screen {
 public:
  static stage::Ref<stage::Scene> createScene();
  static stage::Ref<SPA_View> create();
  ~SPA_View() override;

  bool init() override;
};
