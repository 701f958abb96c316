// salon-headless: plays the game with no window and prints what happens.
//
//   salon-headless [--size WxH] [--assets DIR] [--narrate] SCRIPT     (SCRIPT "-": stdin)
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "app/game_state.h"
#include "platform/headless/headless_platform.h"
#include "platform/common/script.h"

namespace {
int usage(const char* why) {
  std::fprintf(stderr,
               "salon-headless: %s\nusage: salon-headless [--size WxH] [--assets DIR] "
               "[--narrate] SCRIPT   (SCRIPT - reads standard input)\n",
               why);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  stage::Size size{768, 1024};
  std::string assets = headless::HeadlessGame::defaultAssetsDir();
  std::string scriptPath;
  frontend::ScriptOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      int w = 0, h = 0;
      char extra = 0;
      if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &extra) != 2 || w <= 0 || h <= 0 ||
          w > 16384 || h > 16384)
        return usage("--size wants WxH, e.g. 768x1024");
      size = {static_cast<float>(w), static_cast<float>(h)};
    } else if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--narrate") {
      options.narrate = true;
    } else if (scriptPath.empty() && (a == "-" || a[0] != '-')) {
      scriptPath = a;
    } else {
      return usage(("unexpected argument \"" + a + "\"").c_str());
    }
  }
  if (scriptPath.empty()) return usage("no script given");
  struct stat st{};
  if (stat(assets.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "salon-headless: assets folder \"%s\" does not exist\n", assets.c_str());
    return 2;
  }
  std::ifstream file;
  if (scriptPath != "-") {
    file.open(scriptPath);
    if (!file) {
      std::fprintf(stderr, "salon-headless: cannot read script \"%s\"\n", scriptPath.c_str());
      return 2;
    }
  }
  std::istream& in = scriptPath == "-" ? std::cin : file;

  headless::HeadlessGame game(size, assets);
  game.setStateProvider(salon::sharedStateTable);
  game.launch();
  return frontend::runScript(game, in, std::cout, std::cerr, options);
}
