// salon-preview: plays a headless script and paints what the game draws into PNG files, so the
// art can be reviewed in place on every screen without a window or a GPU.
//
//   salon-preview [--size WxH] [--scale F] [--assets DIR] SCRIPT   (-h: usage)
//
// Shots over 1000 pixels wide (--scale) draw from the 2x pictures, as a sharp screen does.
// Takes every command of the headless runner plus `shot FILE.png`, which paints the current
// frame's draw list with cairo (pictures with their opacity and tint; additive particles added), and
// `place PICTURE X Y [OPACITY [SCALE]]` ... `compose FILE.png`, which paints pictures straight from the
// assets folder centred at design-canvas points (for art whose screen is not built yet).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <vector>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "engine/render/draw_list.h"
#include "engine/scene_manager.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"
#include "platform/common/command_line.h"
#include "platform/common/script.h"

namespace {

// A texture page as a cairo surface (premultiplied RGBA to ARGB32).
cairo_surface_t* surfaceOf(const stage::TexturePage& page) {
  const std::vector<uint8_t>& pixels = stage::TextureCache::instance().pixels(&page);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, page.width, page.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < page.height && !pixels.empty(); ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)) * 4];
      uint32_t v = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) = v;
    }
  cairo_surface_mark_dirty(s);
  return s;
}

// scale: the picture's size against the visible area (smaller pictures for the README).
bool shot(const std::string& file, stage::Size visible, double scale) {
  int w = static_cast<int>(visible.width), h = static_cast<int>(visible.height);
  cairo_surface_t* target = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, std::max(1, static_cast<int>(std::lround(w * scale))),
      std::max(1, static_cast<int>(std::lround(h * scale))));
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  std::unordered_map<const stage::TexturePage*, cairo_surface_t*> surfaces;
  const stage::DrawList& list = stage::SceneManager::instance().drawList();
  const auto& v = list.vertices();
  for (const auto& batch : list.batches()) {
    cairo_set_operator(cr, batch.blend == stage::BlendMode::Additive ? CAIRO_OPERATOR_ADD
                                                                      : CAIRO_OPERATOR_OVER);
    for (uint32_t q = batch.firstQuad; q < batch.firstQuad + batch.quadCount; ++q) {
      const stage::QuadVertex* c = &v[q * 4];
      // Screen y runs down; the world's runs up.
      double x0 = c[0].x, y0 = h - c[0].y, x1 = c[1].x, y1 = h - c[1].y, x2 = c[2].x,
             y2 = h - c[2].y;
      double alpha = c[0].color.a / 255.0;
      cairo_save(cr);
      cairo_move_to(cr, x0, y0);
      cairo_line_to(cr, x1, y1);
      cairo_line_to(cr, c[3].x, h - c[3].y);
      cairo_line_to(cr, x2, y2);
      cairo_close_path(cr);
      if (!batch.page) {
        cairo_set_source_rgba(cr, c[0].color.r / 255.0, c[0].color.g / 255.0,
                              c[0].color.b / 255.0, alpha);
        cairo_fill(cr);
        cairo_restore(cr);
        continue;
      }
      cairo_clip(cr);
      const stage::TexturePage& page = *batch.page;
      auto& s = surfaces[&page];
      if (!s) s = surfaceOf(page);
      // The affine map taking page pixels (u·pw, v·ph) at three corners to the screen.
      double tw = page.width, th = page.height;
      double u0 = c[0].u * tw, v0 = c[0].v * th, u1 = c[1].u * tw, v1 = c[1].v * th,
             u2 = c[2].u * tw, v2 = c[2].v * th;
      double det = (u1 - u0) * (v2 - v0) - (u2 - u0) * (v1 - v0);
      if (std::fabs(det) < 1e-9) {
        cairo_restore(cr);
        continue;
      }
      // Solve screen = A·(u, v) + b from the three corner pairs.
      double du1 = u1 - u0, dv1 = v1 - v0, du2 = u2 - u0, dv2 = v2 - v0;
      double xx = ((x1 - x0) * dv2 - (x2 - x0) * dv1) / det;
      double xy = ((x2 - x0) * du1 - (x1 - x0) * du2) / det;
      double yx = ((y1 - y0) * dv2 - (y2 - y0) * dv1) / det;
      double yy = ((y2 - y0) * du1 - (y1 - y0) * du2) / det;
      cairo_matrix_t m;
      cairo_matrix_init(&m, xx, yx, xy, yy, x0 - xx * u0 - xy * v0, y0 - yx * u0 - yy * v0);
      cairo_transform(cr, &m);
      if (c[0].color.r != 255 || c[0].color.g != 255 || c[0].color.b != 255) {
        // A tinted quad (a particle): its pictures are drawn near-white for the tint, so the
        // colour through the picture's alpha is what the renderer's product shows.
        cairo_push_group(cr);
        cairo_set_source_rgb(cr, c[0].color.r / 255.0, c[0].color.g / 255.0, c[0].color.b / 255.0);
        cairo_mask_surface(cr, s, 0, 0);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
      } else {
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
      }
      cairo_restore(cr);
    }
  }
  for (auto& [t, s] : surfaces) cairo_surface_destroy(s);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(target, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(target);
  return ok;
}

struct Placed {
  std::string picture;
  double x, y, opacity, scale;
};

bool compose(const std::string& file, const std::string& assets, const std::vector<Placed>& list) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 768, 1024);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_paint(cr);
  bool ok = true;
  for (auto& p : list) {
    cairo_surface_t* pic = cairo_image_surface_create_from_png((assets + "/" + p.picture).c_str());
    if (cairo_surface_status(pic) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "salon-preview: cannot read %s\n", p.picture.c_str());
      ok = false;
    } else {
      double w = cairo_image_surface_get_width(pic), h = cairo_image_surface_get_height(pic);
      cairo_save(cr);
      cairo_translate(cr, p.x, 1024 - p.y);
      cairo_scale(cr, p.scale, p.scale);
      cairo_set_source_surface(cr, pic, -w / 2, -h / 2);
      cairo_paint_with_alpha(cr, p.opacity / 255.0);
      cairo_restore(cr);
    }
    cairo_surface_destroy(pic);
  }
  cairo_destroy(cr);
  ok = cairo_surface_write_to_png(target, file.c_str()) == CAIRO_STATUS_SUCCESS && ok;
  cairo_surface_destroy(target);
  return ok;
}

// The headless game whose view picks the picture set for the shots' width, not the visible
// area's, before any picture is loaded.
class PreviewGame : public headless::HeadlessGame {
 public:
  PreviewGame(stage::Size visible, const std::string& assets, int shotWidth)
      : HeadlessGame(visible, assets), shotWidth_(shotWidth) {}
  stage::Ref<stage::GLView> createGLView(const std::string& title, const stage::GLContextAttrs& attrs) override {
    auto view = HeadlessGame::createGLView(title, attrs);
    stage::TextureCache::instance().chooseSet(shotWidth_);
    return view;
  }

 private:
  int shotWidth_;
};

constexpr const char* kUsage =
    "usage: salon-preview [--size WxH] [--scale F] [--assets DIR] SCRIPT\n"
    "Plays a headless script (SCRIPT - reads standard input) and paints frames into PNG\n"
    "files, without a window or a GPU.\n"
    "Takes every command of salon-headless plus:\n"
    "  shot FILE.png                          paint the current frame\n"
    "  place PICTURE X Y [OPACITY [SCALE]]    lay a picture from the assets folder ...\n"
    "  compose FILE.png                       ... and paint what was laid\n"
    "  --size WxH     the visible area (default 768x1024)\n"
    "  --scale F      shots F times the visible area's size (0.05 to 4, default 1);\n"
    "                 over 1000 pixels wide they draw from the 2x pictures\n"
    "  --assets DIR   the generated assets (default: the build's)\n"
    "  -h, --help     this text\n";

int usage(const std::string& why) { return frontend::usageError("salon-preview", why, kUsage); }

constexpr double kMaxPlaceScale = 100;  // a picture laid up to a hundred times its size

// The rest of a `place` line: PICTURE X Y [OPACITY [SCALE]], each number a plain decimal, the
// picture a name inside the assets folder. False with a message.
bool readPlace(std::istringstream& words, Placed& p, std::string& error) {
  const char* form = "place wants PICTURE X Y [OPACITY [SCALE]]";
  if (!(words >> std::quoted(p.picture)) || p.picture.empty() || p.picture[0] == '#') {
    error = form;
    return false;
  }
  std::vector<std::string> rest;
  for (std::string w; words >> w && w[0] != '#';) rest.push_back(w);
  if (rest.size() < 2 || rest.size() > 4) {
    error = form;
    return false;
  }
  double v[4] = {0, 0, 255, 1};
  const char* what[4] = {"X", "Y", "opacity", "scale"};
  for (size_t k = 0; k < rest.size(); ++k)
    if (!frontend::parseNumber(rest[k], v[k])) {
      error = std::string(what[k]) + " " + frontend::quoted(rest[k]) + " is not a number";
      return false;
    }
  if (std::fabs(v[0]) > frontend::kMaxCoordinate || std::fabs(v[1]) > frontend::kMaxCoordinate) {
    error = "X and Y lie within 1e9 each way";
    return false;
  }
  if (v[2] < 0 || v[2] > 255) {
    error = "opacity " + frontend::quoted(rest[2]) + " is not from 0 to 255";
    return false;
  }
  // At 0 cairo's matrix cannot be inverted, and every later picture would be lost.
  if (v[3] <= 0 || v[3] > kMaxPlaceScale) {
    error = "scale " + frontend::quoted(rest[3]) + " is not above 0 and at most 100";
    return false;
  }
  std::filesystem::path picture(p.picture);
  bool outside = picture.is_absolute();
  for (const auto& part : picture) outside = outside || part == "..";
  if (outside) {
    error = "picture " + frontend::quoted(p.picture) + " is outside the assets folder";
    return false;
  }
  p.x = v[0];
  p.y = v[1];
  p.opacity = v[2];
  p.scale = v[3];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  stage::Size size{768, 1024};
  std::string assets = headless::HeadlessGame::defaultAssetsDir();
  std::string scriptPath;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((a == "--size" || a == "--assets" || a == "--scale") && i + 1 >= argc)
      return usage(a + " needs a value");
    if (a == "--scale") {
      char* end = nullptr;
      scale = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end || !(scale >= 0.05 && scale <= 4))
        return usage("--scale wants a number from 0.05 to 4");
      continue;
    }
    if (a == "--size") {
      int w = 0, h = 0;
      if (!frontend::parseSize(argv[++i], 1, w, h)) return usage("--size wants WxH, e.g. 768x1024");
      size = {static_cast<float>(w), static_cast<float>(h)};
    } else if (a == "--assets") {
      assets = argv[++i];
    } else if (scriptPath.empty() && (a == "-" || (!a.empty() && a[0] != '-'))) {
      scriptPath = a;
    } else {
      return usage("unexpected argument \"" + a + "\"");
    }
  }
  if (scriptPath.empty()) return usage("no script given");
  if (!frontend::checkAssetsFolder("salon-preview", assets)) return 2;
  // Nothing to paint with would make black pictures and say nothing.
  if (std::error_code ec; std::filesystem::is_empty(assets, ec) && !ec) {
    std::fprintf(stderr, "salon-preview: assets folder \"%s\" is empty\n", assets.c_str());
    return 2;
  }
  std::ifstream file;
  std::istream* opened = frontend::openScript(scriptPath, file, "salon-preview");
  if (!opened) return 2;
  std::istream& in = *opened;
  stage::TextureCache& cache = stage::TextureCache::instance();
  int pixelsWide = static_cast<int>(std::lround(size.width * scale));
  PreviewGame game(size, assets, pixelsWide);
  game.setEventLimit(frontend::EventLog::kDefaultLimit);  // its dumps are not printed
  game.echoProblems();  // a picture it cannot find is named
  // Shots as wide as a sharp screen are drawn from the 2x set, at twice the size, as the window
  // draws them there; smaller ones from the loose PNGs, exactly as the 1x art was made (its
  // pages hold the same pixels).
  if (pixelsWide > stage::kSharpSetWidth) {
    cache.setSource(stage::PictureSource::Pages);
    cache.setMaxTextureSide(stage::kLargePageSide);
  } else {
    cache.setSource(stage::PictureSource::Single);
  }
  game.launch();
  std::string line;
  int lineNo = 0;
  bool quit = false;
  std::ostringstream ignored;
  std::vector<Placed> placed;
  bool tooLong = false, failed = false;
  while (!quit && frontend::readScriptLine(in, line, tooLong, failed)) {
    ++lineNo;
    if (tooLong) {
      std::fprintf(stderr, "salon-preview: line %d: longer than %zu MB\n", lineNo, frontend::kMaxLineBytes >> 20);
      return 2;
    }
    std::istringstream words(line);
    std::string command, out;
    words >> command;
    if (command == "place") {
      Placed p{"", 0, 0, 255, 1};
      std::string error;
      if (!readPlace(words, p, error)) {
        std::fprintf(stderr, "salon-preview: line %d: %s\n", lineNo, error.c_str());
        return 2;
      }
      placed.push_back(p);
      continue;
    }
    if (command == "compose") {
      words >> out;
      if (!compose(out, assets, placed)) return 1;
      placed.clear();
      continue;
    }
    if (command == "shot") {
      words >> out;
      game.frame();
      if (out.empty() || !shot(out, size, scale)) {
        std::fprintf(stderr, "salon-preview: line %d: cannot write \"%s\"\n", lineNo, out.c_str());
        return 1;
      }
      continue;
    }
    std::string error;
    if (!frontend::runLine(game, line, ignored, error, quit)) {
      std::fprintf(stderr, "salon-preview: line %d: %s\n", lineNo, error.c_str());
      return 2;
    }
  }
  if (failed) {
    std::fprintf(stderr, "salon-preview: line %d: the script cannot be read\n", lineNo + 1);
    return 2;
  }
  return 0;
}
