#include "platform/web/web_game.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/page_needs.h"
#include "engine/render/stats_overlay.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/web/page_bridge.h"
#include "screens/frame/game_state.h"
#include "screens/frame/route.h"

namespace web {
namespace {

constexpr const char* kCanvas = "#canvas";

WebGame* self(void* userData) { return static_cast<WebGame*>(userData); }

EM_BOOL onMouseDown(int, const EmscriptenMouseEvent* e, void* user) {
  if (e->button != 0) return EM_FALSE;
  self(user)->mouseDown(e->clientX, e->clientY);
  return EM_TRUE;
}
EM_BOOL onMouseMove(int, const EmscriptenMouseEvent* e, void* user) {
  self(user)->mouseMove(e->clientX, e->clientY, (e->buttons & 1) != 0);
  return EM_FALSE;
}
EM_BOOL onMouseUp(int, const EmscriptenMouseEvent* e, void* user) {
  if (e->button != 0) return EM_FALSE;
  self(user)->mouseUp(e->clientX, e->clientY);
  return EM_FALSE;
}

// Touches: every finger is a touch of its own (frontend::Fingers, as in the window).
// Claiming the events keeps the browser from scrolling, zooming and faking mouse events; a
// touchcancel is the browser's own and cannot be claimed (it would only warn on the console).
// Emscripten's touch points are whole CSS pixels, cut towards the top left: the page keeps the
// exact ones of the same event (salon_page_touch_point), so a touch lands where a finger is.
EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    double point[2] = {static_cast<double>(t.clientX), static_cast<double>(t.clientY)};
    salon_page_touch_point(static_cast<int>(t.identifier), point);
    double x = point[0], y = point[1];
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART: self(user)->touchStart(t.identifier, x, y); break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE: self(user)->touchMove(t.identifier, x, y); break;
      case EMSCRIPTEN_EVENT_TOUCHEND: self(user)->touchEnd(t.identifier, x, y, false); break;
      default: self(user)->touchEnd(t.identifier, x, y, true); break;
    }
  }
  return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

// Claiming a lost context asks the browser to give it back (mobile browsers take it away
// from pages they hide).
EM_BOOL onContextLost(int, const void*, void* user) {
  self(user)->contextLost();
  return EM_TRUE;
}
EM_BOOL onContextRestored(int, const void*, void* user) {
  self(user)->contextRestored();
  return EM_TRUE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  self(user)->pageVisible(!e->hidden);
  return EM_FALSE;
}

}  // namespace

void ConsoleAds::showBanner(int which) {
  salon_page_console(4, ("advertising: banner " + std::to_string(which) +
                         " asked for (none in the browser)").c_str());
}

void ConsoleAds::showFullscreen() {
  salon_page_console(4, "advertising: full-screen advertisement asked for (none in the browser)");
}

WebGame::WebGame(std::string assetsDir)
    : log_([this] { return time(); }), audio_(log_, &webAudio_), ads_(log_, &consoleAds_) {
  stage::TextureCache::instance().setAssetsRoot(std::move(assetsDir));
  // No threads in this build: pages are decoded when drawn, and the rest one between frames.
  stage::TextureCache::instance().setLoaderThreads(0);
  // The page brings the first screen's pictures before the start and the others after the
  // first frame (salon-page.js), then calls salon_pictures_arrived.
  stage::TextureCache::instance().setPicturesArriving(true);
  stage::setPlatform(this);
  // Every log line is recorded for the dump and also shown on the browser's console.
  log_.installEngineHooks([](const frontend::Event& line) {
    salon_page_console(line.level, ("[" + line.tag + "] " + line.text).c_str());
  });
}

WebGame::~WebGame() {
  if (rendererReady_) renderer_.shutdown();
  log_.uninstallEngineHooks();
  if (stage::platform() == this) stage::setPlatform(nullptr);
}

uint32_t WebGame::randomSeed() { return salon_page_random_seed(); }

stage::Ref<stage::GLView> WebGame::createGLView(const std::string& title,
                                                const stage::GLContextAttrs& attrs) {
  int width = 0, height = 0;
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
  visible_ = {static_cast<float>(width), static_cast<float>(height)};
  // The set the page downloaded (salon-page.js chose it).
  stage::TextureCache::instance().chooseSet(salon_page_set_width());
  emscripten_set_window_title(title.c_str());

  EmscriptenWebGLContextAttributes a;
  emscripten_webgl_init_context_attributes(&a);
  a.alpha = attrs.alpha > 0;
  a.depth = attrs.depth > 0;
  a.stencil = attrs.stencil > 0;
  a.antialias = EM_FALSE;  // quads only: nothing to smooth, and it costs fill rate
  a.premultipliedAlpha = EM_TRUE;
  a.majorVersion = 1;
  a.minorVersion = 0;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &a);
  if (context <= 0) {
    stage::logError("no WebGL on this page (error %d): nothing can be drawn",
                    static_cast<int>(context));
    salon_page_no_webgl("This browser could not start WebGL.");
  } else {
    context_ = context;
    emscripten_webgl_make_context_current(context);
    std::string error;
    rendererReady_ = renderer_.init(error);
    if (!rendererReady_) {
      stage::logError("the GL renderer could not start: %s", error.c_str());
      salon_page_no_webgl("This browser's WebGL could not run the game's drawing.");
    }
  }
  return stage::make<stage::GLView>(title, visible_);
}

bool WebGame::start() {
  bool launched = stage::launch();
  emscripten_set_mousedown_callback(kCanvas, this, EM_FALSE, onMouseDown);
  // Moves and the release are followed on the whole page, so a drag may leave the canvas.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouseMove);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouseUp);
  salon_page_follow_touches();  // before the game's own listeners, so it sees each event first
  emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, onTouch);
  emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, onTouch);
  emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, onTouch);
  emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, onTouch);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, onVisibility);
  emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, onContextLost);
  emscripten_set_webglcontextrestored_callback(kCanvas, this, EM_FALSE, onContextRestored);
  salon_page_started();
  return launched;
}

void WebGame::step(double seconds) {
  time_ += seconds;
  stage::SceneManager::instance().drawFrame(static_cast<float>(seconds));
}

void WebGame::tick(double seconds) {
  // A package's files land between frames. A lookup of a missing file is slow here (the file
  // system throws for it), and a wait's frame asks about every page many times: files found
  // missing are looked for again only after files landed.
  unsigned landed = salon_page_files_landed();
  if (!filesLandedSeen_ || landed != filesLanded_) stage::TextureCache::instance().filesArrived();
  filesLanded_ = landed;
  filesLandedSeen_ = true;
  // A picture on show that is still being downloaded holds the game's clock until it is here:
  // a fade waits at its darkest, and the frame draws what there is.
  // Pages whose files are here are decoded between frames, one a frame (render()): the clock
  // stands for them too, rather than one frame decoding them all, but that is no wait to show.
  stage::PageNeeds needs =
      rendererReady_ ? renderer_.stillNeeds(stage::SceneManager::instance().drawList()) : stage::PageNeeds{};
  bool wait = needs.wouldWait();
  decodingHold_ = wait && needs.onlyUndecoded();
  // On the way back the missing screen fades out without its pictures, until the fade reaches
  // a screen whose pictures are here.
  if (leaving_ && !wait) leaving_ = false;
  holding_ = wait && !leaving_;
  if (!holding_) step(frontend::frameStep(seconds));
  else stage::SceneManager::instance().redraw();  // a picture may have found a stand-in
  render();
  tellPage();
}

void WebGame::picturesArrived() {
  picturesIn_ = true;
  stage::TextureCache::instance().setPicturesArriving(false);
}

void WebGame::leaveWait() {
  if (!holding_) return;
  leaving_ = true;
  salon::goTo(frontend::screenName() == "Level_Screen" ? salon::Route::Home : salon::Route::Menu);
}

void WebGame::tellPage() {
  std::string screen = frontend::screenName();
  if (screen != toldScreen_) {
    toldScreen_ = screen;
    salon_page_screen(screen.c_str());
  }
  if (!picturesIn_) {
    // Asked-for pages whose files are not here: the page moves their packages to the front.
    // The set's own pages only: a 1x stand-in still arriving is no package of this set.
    stage::PageNeeds needs = stage::pagesStillNeeded(nullptr, false);
    std::vector<const stage::TexturePage*> standIns = stage::TextureCache::instance().standInPages();
    auto standIn = [&standIns](const stage::TexturePage* p) {
      return std::find(standIns.begin(), standIns.end(), p) != standIns.end();
    };
    std::erase_if(needs.coming, standIn);
    std::erase_if(needs.partial, standIn);
    std::string missing = needs.arrivingFamilies();
    if (missing != toldMissing_) {
      toldMissing_ = missing;
      salon_page_pictures_missing(missing.c_str());
    }
  }
  bool fading = frontend::fading();
  if (fading != toldFading_) {
    toldFading_ = fading;
    salon_page_fading(fading ? 1 : 0);
  }
  bool waiting = (holding_ && !decodingHold_) || leaving_;
  if (waiting != toldWaiting_) {
    toldWaiting_ = waiting;
    salon_page_waiting(waiting ? 1 : 0);
  }
}

void WebGame::render() {
  ++frames_;
  if (!rendererReady_) return;
  double started = emscripten_get_now();
  int width = 0, height = 0;
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
  stage::SceneManager& manager = stage::SceneManager::instance();
  stage::DrawList overlay;
  if (manager.isDisplayStats()) {
    stage::FrameStatsFigures figures;
    figures.fps = lastFrameMs_ > 0 ? 1000.0 / lastFrameMs_ : 0;
    figures.drawCalls = renderer_.stats().drawCalls;
    figures.frameMilliseconds = lastFrameMs_;
    stage::addStatsOverlay(overlay, visible_, figures);
  }
  // Pages only still to be decoded here (one a frame, below): the canvas keeps the last whole
  // frame a few frames longer rather than show the screen without them (and the page copy it).
  bool keep = decodingHold_ && !everyFrame_;
  if (!keep && (everyFrame_ || redraw_.needed({&manager.drawList(), &overlay}, visible_, width, height))) {
    renderer_.beginFrame(visible_, width, height);
    renderer_.draw(manager.drawList());
    renderer_.draw(overlay);
    redraw_.drawn({&manager.drawList(), &overlay}, visible_, width, height);
  } else {
    renderer_.tend();  // the canvas keeps its frame; pages still go up
  }
  lastFrameMs_ = emscripten_get_now() - started;
  // Not while a picture on show is still coming: on a 2x canvas the home screen's pictures find
  // their 1x stand-ins a page a frame, and until then the frame would lack them.
  if (!firstFrameTold_ && frontend::screenName() == "Home_Screen" && manager.drawList().quadCount() > 0 &&
      !renderer_.stillNeeds(manager.drawList()).wouldWait()) {
    firstFrameTold_ = true;
    salon_page_first_frame();
  }
  // The rest of the screen's pages, one between frames (after this one is on its way); on a 2x
  // canvas a screen whose pages are still coming plays from its 1x pages until they are here.
  // One decoded copy at a time: the next page is decoded once the last one is all up (and its
  // copy freed), so a screen's pages never sit decoded side by side in the program's memory,
  // which never shrinks. A page a frame draws is decoded when drawn, as before. (The renderer
  // here starts every decoded page up, whatever its size, so the wait always ends.)
  if (renderer_.stillNeeds().uploading.empty()) stage::TextureCache::instance().decodeNext();
  stage::TextureCache::instance().sharpen();
}

stage::Vec2 WebGame::toWorld(double clientX, double clientY) const {
  double r[4] = {0, 0, 0, 0};
  salon_page_canvas_rect(r);
  if (r[2] <= 0 || r[3] <= 0) return {};
  double x = (clientX - r[0]) * visible_.width / r[2];
  double y = visible_.height - (clientY - r[1]) * visible_.height / r[3];
  return {static_cast<float>(x), static_cast<float>(y)};
}

void WebGame::mouseDown(double x, double y) {
  // While the game waits for pictures, a new press would meet a screen not yet shown.
  if (mouseDown_ || holding_) return;
  mouseDown_ = true;
  touch(Phase::Down, toWorld(x, y));
}
void WebGame::mouseMove(double x, double y, bool held) {
  if (!mouseDown_) return;
  if (held) {
    touch(Phase::Move, toWorld(x, y));
    return;
  }
  // The button came up where the page could not see it (another window): the touch is lost.
  mouseDown_ = false;
  touch(Phase::Cancel, toWorld(x, y));
}
void WebGame::mouseUp(double x, double y) {
  if (!mouseDown_) return;
  mouseDown_ = false;
  touch(Phase::Up, toWorld(x, y));
}

void WebGame::touchStart(long id, double x, double y) {
  if (holding_) return;
  fingers_.down(id, toWorld(x, y));
}
void WebGame::touchMove(long id, double x, double y) { fingers_.move(id, toWorld(x, y)); }
void WebGame::touchEnd(long id, double x, double y, bool cancelled) {
  fingers_.up(id, toWorld(x, y), cancelled);
}

void WebGame::pageVisible(bool visible) {
  if (visible == !hidden_) return;
  hidden_ = !visible;
  if (hidden_) {
    // A finger or button held while the page goes away never comes up here.
    if (mouseDown_) {
      mouseDown_ = false;
      touch(Phase::Cancel, lastPoint_);
    }
    fingers_.cancelAll();
    background();
  } else {
    redraw_.forget();  // a hidden page's canvas may have been let go
    foreground();
  }
}

void WebGame::contextLost() {
  if (!context_) return;
  rendererReady_ = false;
  stage::logTagged(stage::LogLevel::Warn, "stage", "the WebGL context was lost: drawing stops");
}

void WebGame::contextRestored() {
  if (!context_) return;
  emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
  // A fresh start of the renderer: new shaders and buffers, pictures uploaded again on use.
  // Deleting the objects of the lost context only raises errors; those are not the new one's.
  renderer_.shutdown();
  while (glGetError() != GL_NO_ERROR) {
  }
  std::string error;
  rendererReady_ = renderer_.init(error);
  redraw_.forget();
  if (rendererReady_)
    stage::logTagged(stage::LogLevel::Info, "stage", "the WebGL context is back: drawing again");
  else
    stage::logError("the GL renderer could not start again: %s", error.c_str());
}

void WebGame::wait(double seconds) {
  long n = std::lround(seconds / kScriptFrame);
  for (long i = 0; i < n; ++i) step(kScriptFrame);
}

void WebGame::touch(Phase phase, stage::Vec2 p) {
  lastPoint_ = p;
  frontend::deliverTouch(phase, 0, p);
}

void WebGame::background() {
  frontend::enterBackground(log_);
}

void WebGame::foreground() {
  frontend::enterForeground(log_);
}

std::string WebGame::picturesJson() const {
  const stage::RendererStats& r = renderer_.stats();
  stage::TextureCache& cache = stage::TextureCache::instance();
  std::string pages;
  for (const stage::TexturePage* p : cache.residentPages())
    pages += (pages.empty() ? "\"" : ", \"") + p->file + "\"";
  // The pictures on show still coming: what a wait is waiting for.
  std::set<std::string> coming;
  for (const stage::Texture* t : renderer_.stillNeeds(stage::SceneManager::instance().drawList()).pictures)
    coming.insert(t->file);
  std::string waitingFor;
  for (const std::string& f : coming) waitingFor += (waitingFor.empty() ? "\"" : ", \"") + f + "\"";
  std::string standIns;
  for (const stage::TexturePage* p : cache.standInPages())
    standIns += (standIns.empty() ? "\"" : ", \"") + p->file + "\"";
  return "{\"density\": " + std::to_string(cache.density()) +
         ", \"stand_ins\": " + std::to_string(cache.standInCount()) + ", \"stand_in_pages\": [" + standIns + "]" +
         ", \"coming\": [" + waitingFor + "]" +
         ", \"textures\": " + std::to_string(r.textures) +
         ", \"texture_bytes\": " + std::to_string(r.textureBytes) +
         ", \"draw_calls\": " + std::to_string(r.drawCalls) + ", \"frames\": " + std::to_string(frames_) +
         ", \"drawn_frames\": " + std::to_string(redraw_.drawnFrames()) + ", \"pages\": [" + pages + "]}";
}

std::string WebGame::dumpJson() {
  size_t dropped = log_.takeDropped();
  return frontend::dumpJson(time_, visible_, log_.takeNew(), salon::sharedStateTable, dropped);
}

int WebGame::runScriptText(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out, err;
  int status = frontend::runScript(*this, in, out, err);
  output_ = out.str();
  error_ = err.str();
  if (!error_.empty() && error_.back() == '\n') error_.pop_back();
  return status;
}

}  // namespace web
