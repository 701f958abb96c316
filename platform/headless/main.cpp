// salon-headless: plays the game with no window and prints what happens.
//
//   salon-headless [--size WxH] [--assets DIR] [--narrate] [--verbose] SCRIPT  (SCRIPT "-": stdin)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/common/command_line.h"
#include "platform/common/script.h"
#include "platform/headless/headless_platform.h"
#include "screens/frame/game_state.h"

namespace {
// Printed to standard output for --help, and passed to usageError() for a bad command line.
constexpr const char* kUsage =
    "usage: salon-headless [--size WxH] [--assets DIR] [--narrate] [--verbose] SCRIPT\n"
    "Plays the game without a window, one script command a line (SCRIPT - reads standard\n"
    "input), and prints each dump as a line of JSON.\n"
    "  --size WxH     the visible area (default 768x1024)\n"
    "  --assets DIR   the generated assets (default: the build's)\n"
    "  --narrate      tell screens, sounds, ads and what changed as readable lines instead\n"
    "  --verbose      narrate, and print the game's own log lines as well\n"
    "  -h, --help     this text\n"
    "Commands: wait S, down/move/up/cancel/tap X Y, drag X1 Y1 X2 Y2 N, background,\n"
    "foreground, dump, quit; a point may be @NAME or @NAME+DX,DY.\n";

int usage(const std::string& why) { return frontend::usageError("salon-headless", why, kUsage); }
}  // namespace

int main(int argc, char** argv) {
  stage::Size size{768, 1024};
  std::string assets = headless::HeadlessGame::defaultAssetsDir();
  std::string scriptPath;
  frontend::ScriptOptions options;
  options.errorPrefix = "salon-headless: ";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((a == "--size" || a == "--assets") && i + 1 >= argc) return usage(a + " needs a value");
    if (a == "--size" && i + 1 < argc) {
      int w = 0, h = 0;
      if (!frontend::parseSize(argv[++i], 1, w, h)) return usage("--size wants WxH, e.g. 768x1024");
      size = {static_cast<float>(w), static_cast<float>(h)};
    } else if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--narrate") {
      options.narrate = true;
    } else if (a == "--verbose") {
      options.narrate = options.verbose = true;
    } else if (scriptPath.empty() && (a == "-" || a[0] != '-')) {
      scriptPath = a;
    } else {
      return usage("unexpected argument \"" + a + "\"");
    }
  }
  if (scriptPath.empty()) return usage("no script given");
  if (!frontend::checkAssetsFolder("salon-headless", assets)) return 2;
  std::ifstream file;
  std::istream* in = frontend::openScript(scriptPath, file, "salon-headless");
  if (!in) return 2;

  frontend::giveBigBlocksBack();
  headless::HeadlessGame game(size, assets);
  // A script that never dumps must not fill the memory: a window of the latest, as the game's
  // window keeps.
  game.setEventLimit(frontend::EventLog::kDefaultLimit);
  game.setStateProvider(salon::sharedStateTable);
  game.echoProblems();
  game.launch();
  return frontend::runScript(game, *in, std::cout, std::cerr, options);
}
