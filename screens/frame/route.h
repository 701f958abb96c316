// The screen flow, as the screens see it. Every screen is reached through its route; the one
// table from route to screen is app/routes.cpp, above the screens, so that the screens never
// include each other nor anything of the app, and the app knows them only through that table.
#pragma once

#include "engine/ref.h"
#include "engine/scene.h"

namespace salon {

enum class Route { Home, Menu, Spa, Studio, Wardrobe };

// A new scene holding a newly built screen of the route (its whole build step runs now).
stage::Ref<stage::Scene> sceneFor(Route route);
// Builds the route's screen and replaces the running scene with it through the one-second fade.
void goTo(Route route);

}  // namespace salon
