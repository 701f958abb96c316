/*
 * Keeps one running scene, which may be a fade wrapping two scenes, and drives it frame by frame
 * into a draw list. Scene changes go through runWithScene or replaceScene; drawFrame advances the
 * scene or fade and ends a finished fade through finishTransition. After each of these changes the
 * touch root is set again to the current scene, and textures are collected once the old scene has
 * been let go.
 */
#include "engine/scene_manager.h"

#include "engine/platform.h"
#include "engine/scene.h"
#include "engine/texture_cache.h"
#include "engine/touch.h"
#include "engine/transition.h"

namespace stage {
namespace {
GLContextAttrs& attrs() {
  static GLContextAttrs a;
  return a;
}
}  // namespace

Ref<GLView> GLView::create(const std::string& title) {
  // With no platform installed the view has size 0x0 until setFrameSize is called.
  if (!platform()) return make<GLView>(title, Size{0, 0});
  return platform()->createGLView(title, attrs());
}
void GLView::setGLContextAttrs(const GLContextAttrs& a) { attrs() = a; }
GLContextAttrs GLView::glContextAttrs() { return attrs(); }

SceneManager& SceneManager::instance() {
  static SceneManager m;
  return m;
}

Size SceneManager::getVisibleSize() const { return view_ ? view_->frameSize() : Size{}; }

Scene* SceneManager::currentScene() const {
  if (!running_) return nullptr;
  // The cast relies on TransitionFade being the only kind of scene that answers true to
  // isTransition().
  if (running_->isTransition()) return static_cast<TransitionFade*>(running_.get())->incoming();
  return running_.get();
}

void SceneManager::runWithScene(Ref<Scene> scene) {
  if (running_) {
    replaceScene(std::move(scene));
    return;
  }
  running_ = std::move(scene);
  if (running_) running_->onEnter();
  TouchDispatcher::instance().setRoot(currentScene());
  if (observer_) observer_("run", running_ ? running_->name() : std::string());
}

void SceneManager::finishTransition() {
  {
    auto* fade = static_cast<TransitionFade*>(running_.get());
    Ref<Scene> keepFade = running_;  // the fade itself lives until the old scene is gone
    running_ = fade->finish();
  }
  TouchDispatcher::instance().setRoot(currentScene());
  // The outgoing scene is released: its pictures' pages go unless the incoming one holds them.
  TextureCache::instance().collect();
}

void SceneManager::replaceScene(Ref<Scene> scene) {
  if (!scene) return;
  // Ending a fade first makes running_ its incoming scene, so that scene, not the fade, becomes
  // the outgoing one below.
  if (running_ && running_->isTransition()) finishTransition();
  Ref<Scene> old = running_;
  // Here the observer is called before running_ changes; runWithScene calls it after onEnter().
  if (observer_) observer_("replace", scene->name());
  if (scene->isTransition()) {
    auto* fade = static_cast<TransitionFade*>(scene.get());
    running_ = scene;
    fade->start(std::move(old));
  } else {
    if (old && old->isRunning()) old->onExit();
    running_ = std::move(scene);
    running_->onEnter();
    // This hold must go before collect(), or pictures used only by the old scene would still count
    // as held.
    old.reset();
    TextureCache::instance().collect();
  }
  TouchDispatcher::instance().setRoot(currentScene());
}

void SceneManager::drawFrame(float dt) {
  if (!animating_) return;
  ++frames_;
  if (running_) {
    if (running_->isTransition()) {
      auto* fade = static_cast<TransitionFade*>(running_.get());
      fade->advance(dt);
      // A fade that ends in this frame is swapped out before redraw(), which then draws the plain
      // incoming scene.
      if (fade->finished()) finishTransition();
    } else {
      running_->tick(dt);
    }
  }
  redraw();
}

void SceneManager::redraw() {
  drawList_.clear();
  if (!running_) return;
  if (running_->isTransition())
    static_cast<TransitionFade*>(running_.get())->render(drawList_, getVisibleSize());
  else
    running_->visit(drawList_, Affine{});
}

void SceneManager::reset() {
  // Leaves the incoming scene in running_, so the next line can send it onExit() like a plain
  // scene.
  if (running_ && running_->isTransition()) finishTransition();
  if (running_ && running_->isRunning()) running_->onExit();
  running_.reset();
  TextureCache::instance().collect();
  view_.reset();
  displayStats_ = true;
  animating_ = true;
  frames_ = 0;
  drawList_.clear();
  observer_ = nullptr;
  TouchDispatcher::instance().reset();
}

}  // namespace stage
