// salon.js / salon.wasm: the game in a browser page (platform/web/page/index.html).
//
// The page loads the assets into /assets, then main() starts the game and hands the frame loop
// to the browser's animation frames. The page's salon.dump() and salon.script() call the two
// exported functions below.
#include <emscripten/emscripten.h>

#include <string>

#include "engine/log.h"
#include "platform/web/web_game.h"

namespace {

web::WebGame* game = nullptr;
double lastFrame = 0;
std::string lastDump;

void frame() {
  double now = emscripten_get_now();
  game->tick(lastFrame > 0 ? (now - lastFrame) / 1000.0 : 0.0);
  lastFrame = now;
}

}  // namespace

extern "C" {

// The state as one line of JSON (events since the previous dump), as salon-headless prints it.
EMSCRIPTEN_KEEPALIVE const char* salon_dump() {
  lastDump = game ? game->dumpJson() : std::string("null");
  return lastDump.c_str();
}

// Runs script commands; 0, or 2 after a bad line (see salon_script_error).
EMSCRIPTEN_KEEPALIVE int salon_script(const char* text) {
  return game ? game->runScriptText(text ? text : "") : 2;
}
// What the last salon_script printed (its dumps, one a line), and its error message.
EMSCRIPTEN_KEEPALIVE const char* salon_script_output() { return game ? game->output().c_str() : ""; }
EMSCRIPTEN_KEEPALIVE const char* salon_script_error() {
  return game ? game->error().c_str() : "the game has not started";
}

// The picture set in use and the texture memory alive (for the benchmark and the tests).
EMSCRIPTEN_KEEPALIVE const char* salon_pictures() {
  lastDump = game ? game->picturesJson() : std::string("null");
  return lastDump.c_str();
}

// The page has put the last picture package into the file system.
EMSCRIPTEN_KEEPALIVE void salon_pictures_arrived() {
  if (game) game->picturesArrived();
}

// The way back out of a wait for pictures that do not come (the page's button).
EMSCRIPTEN_KEEPALIVE void salon_leave_wait() {
  if (game) game->leaveWait();
}

// Frames drawn so far: the page copies the canvas only after a frame that drew (reading it after
// one that did not gives nothing).
EMSCRIPTEN_KEEPALIVE double salon_frames_drawn() { return game ? static_cast<double>(game->framesDrawn()) : 0; }
// The next frame draws even when nothing on show changed (the page wants a copy of it).
EMSCRIPTEN_KEEPALIVE void salon_redraw() {
  if (game) game->redrawNext();
}
// 1: every frame draws, also those that would show the same (to measure); 0: the default.
EMSCRIPTEN_KEEPALIVE void salon_every_frame(int on) {
  if (game) game->setEveryFrame(on != 0);
}

// The page's sound engine could not read or decode a file: the engine's one error line for it.
EMSCRIPTEN_KEEPALIVE void salon_sound_failed(const char* file, const char* reason) {
  stage::logError("sound \"%s\": %s", file, reason);
}
}

int main() {
  // Lives as long as the page: the browser ends it, not us.
  game = new web::WebGame("/assets");
  game->start();
  emscripten_set_main_loop(frame, 0, false);
  return 0;
}
