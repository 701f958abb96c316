// assetgen: makes every picture, sound and particle file of the game from our own sources.
//
//   assetgen MANIFEST_DIR SOURCE_DIR OUT_DIR [--jobs N] [--contact-sheet SHEET_DIR]  (-h: usage)
//
// Pictures come from SVG sources (librsvg; templates and variant tables, svg_template.h) or,
// where an entry names none, from a placeholder drawing (cairo); sounds are synthesised and encoded to MP3; other files are copied. Each
// output is rebuilt only when its manifest line or its source changed (a stamp file beside
// the outputs remembers). OUT_DIR/asset_list.txt lists every file made. --contact-sheet also
// writes one review sheet per manifest file (contact_sheet.h).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tools/assetgen/contact_sheet.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/svg_template.h"
#include "tools/assetgen/synth.h"

namespace fs = std::filesystem;
using assetgen::Entry;

namespace {

constexpr const char* kGeneratorVersion = "assetgen 2";
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb parseColour(const std::string& hex, Rgb fallback) {
  unsigned v = 0;
  if (hex.size() == 7 && hex[0] == '#' && std::sscanf(hex.c_str() + 1, "%06x", &v) == 1)
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
  return fallback;
}

std::string option(const Entry& e, const std::string& key, const std::string& fallback = "") {
  auto it = e.options.find(key);
  return it == e.options.end() ? fallback : it->second;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// FNV-1a, enough to notice that a definition or a source changed.
uint64_t hash(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A placeholder: a soft pastel shape with a plum outline and the file's name on it.
void drawPlaceholder(cairo_t* cr, const Entry& e) {
  std::string shape = option(e, "shape", "round");
  if (shape == "none") return;
  double w = e.width, h = e.height;
  // inner=WxH draws the shape only there (centred, or around at=X,Y counted from the
  // bottom-left), so full-canvas layers keep their size but show just their part.
  int iw = 0, ih = 0;
  if (std::sscanf(option(e, "inner").c_str(), "%dx%d", &iw, &ih) == 2 && iw > 0 && ih > 0) {
    double cx = w / 2, cy = h / 2, ax = 0, ay = 0;
    if (std::sscanf(option(e, "at").c_str(), "%lf,%lf", &ax, &ay) == 2) {
      cx = ax;
      cy = h - ay;
    }
    cairo_translate(cr, cx - iw / 2.0, cy - ih / 2.0);
    w = iw;
    h = ih;
  }
  Rgb fill = parseColour(option(e, "fill"), {0.97, 0.66, 0.77});
  double line = std::clamp(std::min(w, h) * 0.04, 1.0, 5.0);
  double inset = line / 2;
  if (shape == "circle") {
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, std::max(1.0, w / 2 - inset), std::max(1.0, h / 2 - inset));
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
  } else if (shape == "rect") {
    cairo_rectangle(cr, 0, 0, w, h);
  } else {
    roundedRect(cr, inset, inset, w - line, h - line, std::min(w, h) * 0.2);
  }
  cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(grad, 0, std::min(1.0, fill.r + 0.12),
                                   std::min(1.0, fill.g + 0.12), std::min(1.0, fill.b + 0.12));
  cairo_pattern_add_color_stop_rgb(grad, 1, fill.r, fill.g, fill.b);
  cairo_set_source(cr, grad);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(grad);
  if (shape != "rect") {
    cairo_set_source_rgb(cr, 0x5B / 255.0, 0x2A / 255.0, 0x4A / 255.0);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
  } else {
    cairo_new_path(cr);
  }
  if (option(e, "label", "yes") == "no" || w < 24 || h < 12) return;
  std::string label = e.name.substr(0, e.name.rfind('.'));
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  double size = std::clamp(h * 0.18, 8.0, 22.0);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, label.c_str(), &ext);
  if (ext.width > w * 0.9) {
    size *= w * 0.9 / ext.width;
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, label.c_str(), &ext);
  }
  cairo_move_to(cr, (w - ext.width) / 2 - ext.x_bearing, (h - ext.height) / 2 - ext.y_bearing);
  cairo_set_source_rgba(cr, 0x5B / 255.0, 0x2A / 255.0, 0x4A / 255.0, 0.85);
  cairo_show_text(cr, label.c_str());
}

bool makePicture(const Entry& e, const std::string& svgText, const fs::path& sources,
                 const fs::path& out, std::string& why) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width, e.height);
  cairo_t* cr = cairo_create(surface);
  bool ok = true;
  std::string svg = option(e, "svg");
  if (!svg.empty()) {
    GError* error = nullptr;
    std::string path = (sources / svg).string();
    RsvgHandle* handle = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(svgText.data()), svgText.size(), &error);
    if (!handle) {
      why = "cannot read " + path + ": " + (error ? error->message : "unknown error");
      ok = false;
    } else {
      RsvgRectangle viewport{0, 0, static_cast<double>(e.width), static_cast<double>(e.height)};
      if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
        why = "cannot render " + path + ": " + (error ? error->message : "unknown error");
        ok = false;
      }
      g_object_unref(handle);
    }
    if (error) g_error_free(error);
  } else {
    drawPlaceholder(cr, e);
  }
  cairo_destroy(cr);
  if (ok && cairo_surface_write_to_png(surface, out.string().c_str()) != CAIRO_STATUS_SUCCESS) {
    why = "cannot write " + out.string();
    ok = false;
  }
  cairo_surface_destroy(surface);
  return ok;
}

bool makeSound(const Entry& e, const fs::path& out, std::string& why) {
  double seconds = std::atof(option(e, "seconds", "0.5").c_str());
  if (!(seconds > 0 && seconds <= 120)) {
    why = "seconds must be in (0, 120]";
    return false;
  }
  auto samples = assetgen::synthesize(e.preset, seconds, static_cast<unsigned>(hash(e.name)));
  if (samples.empty()) {
    why = "unknown sound preset \"" + e.preset + "\"";
    return false;
  }
  return assetgen::writeMp3(out.string(), samples, why);
}

bool makeCopy(const Entry& e, const fs::path& sources, const fs::path& out, std::string& why) {
  fs::path from = sources / option(e, "from", e.name);
  std::error_code ec;
  fs::copy_file(from, out, fs::copy_options::overwrite_existing, ec);
  if (ec) why = "cannot copy " + from.string() + ": " + ec.message();
  return !ec;
}

// What an entry's output depends on: its definition and its source (for a picture from SVG,
// the expanded text, so a change in an included part or a variant table counts too).
uint64_t fingerprint(const Entry& e, const fs::path& sources, const std::string& svgText) {
  uint64_t h = hash(kGeneratorVersion);
  h = hash(e.definition + "#" + std::to_string(e.number) + "#" + e.name, h);
  if (e.kind == "sound") h = hash(assetgen::kSynthVersion, h);  // a changed preset remakes its sounds
  if (!svgText.empty()) return hash(svgText, h);
  std::string src = e.kind == "copy" ? option(e, "from", e.name) : "";
  if (!src.empty()) h = hash(readFile(sources / src), h);
  return h;
}

constexpr const char* kUsage =
    "usage: assetgen MANIFEST_DIR SOURCE_DIR OUT_DIR [--jobs N] [--contact-sheet SHEET_DIR]\n"
    "Makes every picture, sound and particle file the manifest lists into OUT_DIR, remaking\n"
    "only what changed.\n"
    "  --jobs N                  work on N files at once (default: one per core)\n"
    "  --contact-sheet SHEET_DIR also write one review sheet per manifest file\n"
    "  -h, --help                this text\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "assetgen: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string sheetDir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--jobs" || a == "--contact-sheet") {
      if (i + 1 >= argc) return usage(a + " needs a value");
      std::string v = argv[++i];
      if (a == "--contact-sheet") {
        sheetDir = v;
        continue;
      }
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > 1024) return usage("--jobs wants a number from 1 to 1024");
      jobs = static_cast<unsigned>(n);
    } else if (!a.empty() && a[0] == '-') {
      return usage("unexpected argument \"" + a + "\"");
    } else if (positional.size() < 3) {
      positional.push_back(a);
    } else {
      return usage("unexpected argument \"" + a + "\"");
    }
  }
  if (positional.size() < 3) return usage("MANIFEST_DIR, SOURCE_DIR and OUT_DIR are needed");
  fs::path manifestDir = positional[0], sources = positional[1], outDir = positional[2];

  std::vector<std::string> errors;
  std::vector<Entry> entries = assetgen::readManifest(manifestDir.string(), errors);
  std::unordered_map<std::string, std::string> seen;
  for (auto& e : entries) {
    auto [it, fresh] = seen.emplace(e.name, e.origin);
    if (!fresh) errors.push_back(e.origin + ": \"" + e.name + "\" is already listed at " + it->second);
  }
  if (!errors.empty()) {
    for (auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    return 1;
  }
  fs::create_directories(outDir);
  fs::path stampFile = outDir / ".assetgen-stamps";
  std::unordered_map<std::string, uint64_t> stamps;
  {
    std::ifstream in(stampFile);
    std::string name;
    uint64_t h;
    while (in >> std::quoted(name) >> h) stamps[name] = h;
  }

  // Files made for entries the manifest no longer lists would linger and could hide a name
  // the game still asks for: remove them.
  for (auto& [name, print] : stamps)
    if (!seen.count(name)) {
      std::error_code ec;
      fs::remove(outDir / name, ec);
    }

  std::vector<uint64_t> prints(entries.size());
  std::atomic<size_t> next{0};
  std::atomic<int> made{0};
  std::mutex errorLock;
  auto work = [&] {
    for (size_t i; (i = next++) < entries.size();) {
      const Entry& e = entries[i];
      std::string svgText, why;
      if (e.kind == "picture" && !option(e, "svg").empty() &&
          !assetgen::expandEntrySvg(e, sources.string(), svgText, why)) {
        prints[i] = 0;
        std::lock_guard<std::mutex> lock(errorLock);
        errors.push_back(e.origin + ": " + e.name + ": " + why);
        continue;
      }
      prints[i] = fingerprint(e, sources, svgText);
      fs::path out = outDir / e.name;
      auto it = stamps.find(e.name);
      if (it != stamps.end() && it->second == prints[i] && fs::exists(out)) continue;
      bool ok = e.kind == "picture" ? makePicture(e, svgText, sources, out, why)
                : e.kind == "sound" ? makeSound(e, out, why)
                                    : makeCopy(e, sources, out, why);
      if (ok) {
        ++made;
      } else {
        prints[i] = 0;
        std::lock_guard<std::mutex> lock(errorLock);
        errors.push_back(e.origin + ": " + e.name + ": " + why);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < jobs; ++j) pool.emplace_back(work);
  for (auto& t : pool) t.join();

  std::ofstream stampOut(stampFile);
  std::ofstream list(outDir / "asset_list.txt");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (prints[i]) stampOut << std::quoted(entries[i].name) << " " << prints[i] << "\n";
    list << entries[i].kind << " " << entries[i].name << "\n";
  }
  for (auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
  std::printf("assetgen: %zu files listed, %d made\n", entries.size(), made.load());
  if (!sheetDir.empty() && errors.empty()) {
    auto sheets = assetgen::writeContactSheets(entries, outDir.string(), sheetDir, errors);
    for (auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    std::printf("assetgen: %zu contact sheets in %s\n", sheets.size(), sheetDir.c_str());
  }
  return errors.empty() ? 0 : 1;
}
