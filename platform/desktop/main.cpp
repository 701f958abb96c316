// salon: the game in a window.
//
//   salon [--size WxH] [--assets DIR] [--script FILE] [--pictures pages|single|whole]
//         [--untrimmed] [--uncapped] [--every-frame] [--gl-attrs R,G,B,A,DEPTH,STENCIL] [--frame-log FILE]
// --size: the window (default 576x768); --script: commands as for salon-headless, plus
// `shot FILE.png` and `settle`; --pictures pages|single|whole: texture pages (default), or each PNG on its
// own, trimmed or whole (to measure what pages and trimming save); --untrimmed is --pictures
// whole; --uncapped: no vsync, no frame pacing (to measure); --every-frame: draw every frame, not only
// those that change what is on show (both draw every frame); --gl-attrs: ask for another GL surface than the game.
// Mouse (or touchscreen) plays; Escape or closing the window quits; F11 toggles full screen.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/common/command_line.h"
#include "platform/desktop/cpu_share.h"
#include "platform/desktop/desktop_game.h"

#ifndef SALON_ASSETS_DIR_DEFAULT
#define SALON_ASSETS_DIR_DEFAULT "assets"
#endif

namespace {
constexpr const char* kUsage =
    "usage: salon [--size WxH] [--assets DIR] [--script FILE] [--pictures pages|single|whole]\n"
    "             [--untrimmed] [--uncapped] [--every-frame] [--gl-attrs R,G,B,A,DEPTH,STENCIL]\n"
    "             [--frame-log FILE]\n"
    "Plays the game in a window; the mouse is the finger, Escape quits, F11 toggles full screen,\n"
    "F12 saves a photo of the game into the pictures folder (the window flashes; the log says\n"
    "where).\n"
    "  --size WxH       the window (default 576x768, each side at most 4096)\n"
    "  --assets DIR     the generated assets (default: the build's)\n"
    "  --script FILE    play script commands (as salon-headless, plus shot FILE.png and settle)\n"
    "  --pictures KIND  pages (default): texture pages; single or whole: each PNG on its\n"
    "                   own, trimmed or whole (to measure what pages and trimming save)\n"
    "  --untrimmed      the same as --pictures whole\n"
    "  --uncapped       no vsync, no frame pacing, every frame drawn (to measure)\n"
    "  --every-frame    draw every frame, also when nothing on show changed (to measure)\n"
    "  --gl-attrs ...   ask for another GL surface (six bit counts, e.g. 8,8,8,8,24,8)\n"
    "  --frame-log FILE one line a frame: where its time went (input, update, draw, swap)\n"
    "  -h, --help       this text\n";

// The largest side of the window, in screen points: beyond a 4K display turned either way.
constexpr int kMaxWindowSide = 4096;

int usage(const std::string& why) { return frontend::usageError("salon", why, kUsage); }
}  // namespace

int main(int argc, char** argv) {
  desktop::Options options;
  options.assets = SALON_ASSETS_DIR_DEFAULT;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((a == "--size" || a == "--assets" || a == "--script" || a == "--gl-attrs" || a == "--frame-log") &&
        !hasValue)
      return usage(a + " needs a value");
    if (a == "--size" && hasValue) {
      // A window larger than any display draws gigabytes of buffers for nothing.
      if (!frontend::parseSize(argv[++i], 16, options.width, options.height) ||
          options.width > kMaxWindowSide || options.height > kMaxWindowSide)
        return usage("--size wants WxH, each side from 16 to " + std::to_string(kMaxWindowSide) +
                     ", e.g. 576x768");
    } else if (a == "--assets" && hasValue) {
      options.assets = argv[++i];
    } else if (a == "--script" && hasValue) {
      options.script = argv[++i];
    } else if (a == "--untrimmed") {
      options.pictures = stage::PictureSource::SingleWhole;
    } else if (a == "--pictures" && hasValue) {
      std::string v = argv[++i];
      if (v == "pages") options.pictures = stage::PictureSource::Pages;
      else if (v == "single") options.pictures = stage::PictureSource::Single;
      else if (v == "whole") options.pictures = stage::PictureSource::SingleWhole;
      else return usage("--pictures wants pages, single or whole");
    } else if (a == "--frame-log" && hasValue) {
      options.frameLog = argv[++i];
    } else if (a == "--uncapped") {
      options.frameCap = false;
    } else if (a == "--every-frame") {
      options.everyFrame = true;
    } else if (a == "--gl-attrs" && hasValue) {
      stage::GLContextAttrs& g = options.glAttrs;
      char extra = 0;
      if (std::sscanf(argv[++i], "%d,%d,%d,%d,%d,%d%c", &g.red, &g.green, &g.blue, &g.alpha,
                      &g.depth, &g.stencil, &extra) != 6 ||
          g.red < 0 || g.green < 0 || g.blue < 0 || g.alpha < 0 || g.depth < 0 || g.stencil < 0 ||
          g.red > 32 || g.green > 32 || g.blue > 32 || g.alpha > 32 || g.depth > 32 ||
          g.stencil > 32)
        return usage("--gl-attrs wants six bit counts, e.g. 8,8,8,8,24,8");
      options.overrideGLAttrs = true;
    } else {
      return usage("unexpected argument \"" + a + "\"");
    }
  }
  if (!frontend::checkAssetsFolder("salon", options.assets)) return 2;
  // A script that cannot be read is refused before a window opens (or is found missing).
  if (!options.script.empty() && options.script != "-") {
    std::ifstream probe;
    if (!frontend::openScript(options.script, probe, "salon")) return 2;
  }
  desktop::shareSoftwareRasterising();  // before any thread or GL driver starts
  desktop::DesktopGame game(options);
  std::string error;
  if (!game.openDisplay(error)) {
    std::fprintf(stderr, "salon: %s\n", error.c_str());
    return 1;
  }
  return game.run();
}
