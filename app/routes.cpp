#include "screens/frame/route.h"

#include <cstddef>
#include <iterator>

#include "engine/scene_manager.h"
#include "engine/transition.h"
#include "screens/dressup/dressup_view.h"
#include "screens/frame/screen.h"
#include "screens/makeup/makeup_view.h"
#include "screens/menus/home_screen.h"
#include "screens/menus/level_screen.h"
#include "screens/spa/spa_view.h"

namespace salon {
namespace {

using SceneFactory = stage::Ref<stage::Scene> (*)();

struct RouteRow {
  Route route;
  SceneFactory scene;
};

constexpr RouteRow kRoutes[] = {
    {Route::Home, &Home_Screen::createScene},
    {Route::Menu, &Level_Screen::createScene},
    {Route::Spa, &SPA_View::createScene},
    {Route::Studio, &MakeUp_View::createScene},
    {Route::Wardrobe, &DressUp_View::createScene},
};

// One row a route, in the enum's order, so no route can lack its screen.
constexpr bool oneRowARouteInOrder() {
  for (size_t i = 0; i < std::size(kRoutes); ++i)
    if (static_cast<size_t>(kRoutes[i].route) != i) return false;
  return std::size(kRoutes) == static_cast<size_t>(Route::Wardrobe) + 1;
}
static_assert(oneRowARouteInOrder(), "one row for every route, in the enum's order");

}  // namespace

stage::Ref<stage::Scene> sceneFor(Route route) {
  for (const RouteRow& row : kRoutes)
    if (row.route == route) return row.scene();
  return stage::Scene::create();  // every route has a row; an empty scene is the safe answer
}

void goTo(Route route) {
  stage::Ref<stage::Scene> next = sceneFor(route);
  stage::SceneManager::instance().replaceScene(
      stage::TransitionFade::create(kScreenFadeSeconds, next));
}

}  // namespace salon
