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
#include <cstring>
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
#include "tools/assetgen/pages.h"
#include "tools/assetgen/svg_template.h"
#include "tools/assetgen/synth.h"

namespace fs = std::filesystem;
using assetgen::Entry;

namespace {

// Goes into the hash of each output, so changing this text invalidates all the stamps and remakes
// the lot.
constexpr const char* kGeneratorVersion = "assetgen 2";
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

// Channels come back in 0..1, as cairo wants them: #F7A8C4 gives 247/255, 168/255 and 196/255,
// about 0.97, 0.66 and 0.77. Text of another length or without the leading # gives the fallback,
// and so does an option that was not set.
Rgb parseColour(const std::string& hex, Rgb fallback) {
  unsigned v = 0;
  if (hex.size() == 7 && hex[0] == '#' && std::sscanf(hex.c_str() + 1, "%06x", &v) == 1)
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
  return fallback;
}

// The fallback stands in for a missing key; a key given with an empty value returns the empty
// string.
std::string option(const Entry& e, const std::string& key, const std::string& fallback = "") {
  auto it = e.options.find(key);
  return it == e.options.end() ? fallback : it->second;
}

// A file that cannot be opened reads as empty text and raises no error. The page stamp check
// relies on this: a missing stamp differs from any number.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// FNV-1a, enough to notice that a definition or a source changed.
uint64_t hash(const std::string& s, uint64_t h = 1469598103934665603ull) {
  // Passing an earlier result as h continues it: hash(b, hash(a)) equals hash(a + b). Neighbouring
  // fields therefore need a separator between them to stay distinct.
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Gives cairo just the four corners, clockwise from the top right; cairo_arc joins each arc to the
// end of the one before with a straight line, which makes the sides.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius over half the shorter side would make the corner arcs overlap.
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
  // Nothing is drawn, and a new cairo image surface starts out fully transparent.
  if (shape == "none") return;
  double w = e.width, h = e.height;
  // inner=WxH draws the shape only there (centred, or around at=X,Y counted from the
  // bottom-left), so full-canvas layers keep their size but show just their part.
  int iw = 0, ih = 0;
  // Both numbers must parse and be positive, otherwise the shape fills the whole picture.
  if (std::sscanf(option(e, "inner").c_str(), "%dx%d", &iw, &ih) == 2 && iw > 0 && ih > 0) {
    double cx = w / 2, cy = h / 2, ax = 0, ay = 0;
    if (std::sscanf(option(e, "at").c_str(), "%lf,%lf", &ax, &ay) == 2) {
      cx = ax;
      // Cairo counts y downwards, so y is flipped here. On a 768x1024 canvas, inner=200x100
      // at=384,300 gives the centre (384, 724), and the origin moves to (284, 674). From there on
      // w and h are those of the part.
      cy = h - ay;
    }
    cairo_translate(cr, cx - iw / 2.0, cy - ih / 2.0);
    w = iw;
    h = ih;
  }
  Rgb fill = parseColour(option(e, "fill"), {0.97, 0.66, 0.77});
  // Outline width is 4% of the shorter side, held between 1 and 5: a side of 100 gives 4, a side
  // of 200 would give 8 and gets 5.
  double line = std::clamp(std::min(w, h) * 0.04, 1.0, 5.0);
  // A stroke lies half on each side of its path; moving the path in by half the width keeps the
  // outer edge inside the picture.
  double inset = line / 2;
  if (shape == "circle") {
    cairo_save(cr);
    // A unit circle stretched to the box, so a box that is not square gets an ellipse. The path
    // survives the restore, and the outline is stroked after it with an even width. The floor of 1
    // keeps the scale from reaching zero on tiny pictures, which would put cairo into an error
    // state.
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
  // The path is kept because the outline below strokes the same one.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(grad);
  if (shape != "rect") {
    cairo_set_source_rgb(cr, 0x5B / 255.0, 0x2A / 255.0, 0x4A / 255.0);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
  } else {
    // A rect has no outline, so the path kept by the fill is dropped here.
    cairo_new_path(cr);
  }
  // Shapes under 24 wide or 12 high have no room for a readable name.
  if (option(e, "label", "yes") == "no" || w < 24 || h < 12) return;
  std::string label = e.name.substr(0, e.name.rfind('.'));
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  double size = std::clamp(h * 0.18, 8.0, 22.0);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, label.c_str(), &ext);
  // Text width grows about in step with the font size, so one correction brings a long name to
  // roughly 90% of the width. This may take the size below the minimum of 8, and the extents are
  // measured again for the centring.
  if (ext.width > w * 0.9) {
    size *= w * 0.9 / ext.width;
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, label.c_str(), &ext);
  }
  // The text origin sits on the baseline, not at the corner of the ink; subtracting the bearings
  // centres the visible letters.
  cairo_move_to(cr, (w - ext.width) / 2 - ext.x_bearing, (h - ext.height) / 2 - ext.y_bearing);
  cairo_set_source_rgba(cr, 0x5B / 255.0, 0x2A / 255.0, 0x4A / 255.0, 0.85);
  cairo_show_text(cr, label.c_str());
}

// Draws the picture `scale` times its size (2 for the sharp set) into a new cairo surface.
cairo_surface_t* renderPicture(const Entry& e, const std::string& svgText, const fs::path& sources,
                               int scale, std::string& why) {
  // The caller owns the returned surface and must destroy it. On failure the result is null and
  // `why` holds the reason.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width * scale, e.height * scale);
  cairo_t* cr = cairo_create(surface);
  bool ok = true;
  std::string svg = option(e, "svg");
  if (!svg.empty()) {
    GError* error = nullptr;
    // The drawing comes from svgText, which the caller has already expanded; the path serves the
    // error messages.
    std::string path = (sources / svg).string();
    RsvgHandle* handle = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8*>(svgText.data()), svgText.size(), &error);
    if (!handle) {
      why = "cannot read " + path + ": " + (error ? error->message : "unknown error");
      ok = false;
    } else {
      // The viewport is in output pixels, so librsvg draws the vectors at the larger size and the
      // sharp set is not an enlarged bitmap.
      RsvgRectangle viewport{0, 0, static_cast<double>(e.width * scale),
                             static_cast<double>(e.height * scale)};
      if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
        why = "cannot render " + path + ": " + (error ? error->message : "unknown error");
        ok = false;
      }
      g_object_unref(handle);
    }
    // Freed after both branches, once its message has been copied into `why`.
    if (error) g_error_free(error);
  } else {
    // drawPlaceholder works in units of the 1x picture; the scale makes its lines and text sharp
    // at the higher density.
    cairo_scale(cr, scale, scale);
    drawPlaceholder(cr, e);
  }
  cairo_destroy(cr);
  // Cairo wants a flush before anyone reads the pixels directly, as straightRgba does.
  cairo_surface_flush(surface);
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// Writes the 1x picture. makePages later reads this PNG back for the 1x pages and renders the 2x
// pictures itself.
bool makePicture(const Entry& e, const std::string& svgText, const fs::path& sources,
                 const fs::path& out, std::string& why) {
  cairo_surface_t* surface = renderPicture(e, svgText, sources, 1, why);
  if (!surface) return false;
  bool ok = true;
  if (cairo_surface_write_to_png(surface, out.string().c_str()) != CAIRO_STATUS_SUCCESS) {
    why = "cannot write " + out.string();
    ok = false;
  }
  cairo_surface_destroy(surface);
  return ok;
}

// Straight RGBA rows of a cairo surface, un-premultiplied as cairo's PNG writer does it.
std::vector<uint8_t> straightRgba(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      // An ARGB32 pixel is one 32-bit word in the machine's byte order, so the shifts below find
      // the channels on any machine. Rows are `stride` bytes apart, which may be more than w * 4.
      std::memcpy(&v, data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
      uint32_t a = v >> 24;
      uint8_t* o = &out[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      o[3] = static_cast<uint8_t>(a);
      // Clear pixels have no colour to recover, and the division below would be by zero.
      if (a == 0) {
        o[0] = o[1] = o[2] = 0;
        continue;
      }
      // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
      // 128.
      auto un = [a](uint32_t c) { return static_cast<uint8_t>((c * 255 + a / 2) / a); };
      o[0] = un((v >> 16) & 255);
      o[1] = un((v >> 8) & 255);
      o[2] = un(v & 255);
    }
  return out;
}

// The family of an entry is the manifest file it is listed in ("spa.txt:12" -> "spa").
std::string familyOf(const Entry& e) {
  return fs::path(e.origin.substr(0, e.origin.rfind(':'))).stem().string();
}

bool makeSound(const Entry& e, const fs::path& out, std::string& why) {
  double seconds = std::atof(option(e, "seconds", "0.5").c_str());
  // atof gives 0 for text that is no number, so that ends up here too. Written as a negation so
  // that NaN, which fails each comparison, is refused as well.
  if (!(seconds > 0 && seconds <= 120)) {
    why = "seconds must be in (0, 120]";
    return false;
  }
  // The seed comes from the file name, so a sound gets the same seed on each run while the members
  // of a family get different ones.
  auto samples = assetgen::synthesize(e.preset, seconds, static_cast<unsigned>(hash(e.name)));
  if (samples.empty()) {
    why = "unknown sound preset \"" + e.preset + "\"";
    return false;
  }
  return assetgen::writeMp3(out.string(), samples, assetgen::isLoop(e.preset), why);
}

// Without from=, the source has the same name as the output.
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
  // Members of a family share one manifest line, so the number and the name are needed to tell
  // their prints apart.
  h = hash(e.definition + "#" + std::to_string(e.number) + "#" + e.name, h);
  if (e.kind == "sound") h = hash(assetgen::kSynthVersion, h);  // a changed preset remakes its sounds
  // The expanded text already holds what the SVG was built from, so no source file is read here.
  if (!svgText.empty()) return hash(svgText, h);
  // Sounds and placeholder drawings have no source file; their definition and the version strings
  // are all that counts.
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
    "  -h, --help                this text\n"
    "Status 2: a wrong argument, manifest line or folder (nothing made); 1: a file not made.\n";

// A name the stamps remember, from an older manifest: removed only inside the output folder.
bool insideOutput(const std::string& name) {
  fs::path p(name);
  if (name.empty() || p.is_absolute()) return false;
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// Returns the exit status 2 for a bad command line, so main can return the call itself; failed
// work exits with 1.
int usage(const std::string& why) {
  std::fprintf(stderr, "assetgen: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Starts the hash of the page stamp; changing it rebuilds the pages without remaking the pictures.
constexpr const char* kPagesVersion = "pages 11";
constexpr int kCanvasWidth = 768, kCanvasHeight = 1024;

// Texture pages of both picture sets (pages.h), remade when any picture changed.
void makePages(const std::vector<Entry>& entries, const std::vector<uint64_t>& prints,
               const fs::path& sources, const fs::path& outDir, unsigned jobs,
               std::vector<std::string>& errors) {
  // Indices into `entries`, which also fit `prints`, since the two vectors run in parallel.
  std::vector<size_t> pictures;
  uint64_t h = hash(kPagesVersion);
  for (size_t i = 0; i < entries.size(); ++i)
    // The home-screen icons belong to the web page, not to the game's pages.
    if (entries[i].kind == "picture" && familyOf(entries[i]) != "webapp") {
      pictures.push_back(i);
      h = hash(entries[i].name + "#" + familyOf(entries[i]) + "#" + std::to_string(prints[i]), h);
    }
  fs::path pagesDir = outDir / "pages", servedDir = outDir / "served";
  fs::path stamp = pagesDir / ".stamp";
  // The stamp alone is not enough: pages whose index was deleted must be rebuilt too.
  if (readFile(stamp) == std::to_string(h) && fs::exists(pagesDir / "1x" / "index.txt") &&
      fs::exists(pagesDir / "2x" / "index.txt"))
    return;
  // Guards `errors` only. `set` has its full size before the threads start and each worker fills
  // just the slots it drew from `next`, so those writes need no lock.
  std::mutex lock;
  for (int density : {1, 2}) {
    std::vector<assetgen::PagePicture> set(pictures.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t k; (k = next++) < pictures.size();) {
        const Entry& e = entries[pictures[k]];
        std::string why;
        std::vector<uint8_t> rgba;
        int w = 0, ht = 0;
        bool ok = true;
        if (density == 1) {
          // Reads the PNG in the output folder, so the workers in main must have finished before
          // this runs.
          ok = assetgen::readPng(outDir / e.name, w, ht, rgba, why);
        } else {
          std::string svgText;
          // The text expanded in main is not kept, so it is expanded again for the 2x drawing.
          if (!option(e, "svg").empty())
            ok = assetgen::expandEntrySvg(e, sources.string(), svgText, why);
          cairo_surface_t* s = ok ? renderPicture(e, svgText, sources, density, why) : nullptr;
          ok = s != nullptr;
          if (s) {
            w = cairo_image_surface_get_width(s);
            ht = cairo_image_surface_get_height(s);
            rgba = straightRgba(s);
            cairo_surface_destroy(s);
          }
        }
        if (!ok) {
          std::lock_guard<std::mutex> guard(lock);
          errors.push_back(e.origin + ": " + e.name + ": " + why);
          continue;
        }
        set[k].name = e.name;
        set[k].family = familyOf(e);
        // The flag marks full-canvas layers, the pictures of exactly 768x1024.
        assetgen::trimPicture(rgba.data(), w, ht,
                              e.width == kCanvasWidth && e.height == kCanvasHeight, set[k]);
        set[k].lossless = option(e, "gpu") == "rgba8";
      }
    };
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < jobs; ++j) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    // One failed picture stops the work before this density's pages are written.
    if (!errors.empty()) return;
    std::string name = std::to_string(density) + "x";
    std::vector<assetgen::ServedFigures> figures;
    std::vector<assetgen::FormatFigures> formats;
    // The sharp set on large pages, and on 2048 ones for a GPU that takes no more (not served:
    // a browser gets the large pages).
    if (density == 2) {
      std::vector<assetgen::ServedFigures> unused;
      std::vector<assetgen::FormatFigures> unusedFormats;
      if (!assetgen::writePageSet(set, density, pagesDir / (name + "-2048"), fs::path(), assetgen::kMaxPageSide,
                                  jobs, errors, unused, unusedFormats))
        return;
    }
    if (!assetgen::writePageSet(set, density, pagesDir / name, servedDir / name,
                                density == 2 ? assetgen::kLargePageSide : assetgen::kMaxPageSide, jobs, errors,
                                figures, formats))
      return;
    if (!formats.empty()) {
      std::sort(formats.begin(), formats.end(),
                [](const assetgen::FormatFigures& a, const assetgen::FormatFigures& b) { return a.page < b.page; });
      std::ofstream f(pagesDir / ("formats-" + name + ".txt"));
      f << "# page, 16-bit format tried, mean and worst channel difference, RMSE, worst picture RMSE, that picture, kept\n";
      for (auto& x : formats)
        f << x.page << " " << x.format << " " << std::fixed << std::setprecision(3) << x.mean << " " << x.worst << " "
          << x.rmse << " " << x.worstRmse << " " << x.worstPicture << " " << (x.kept ? 1 : 0) << "\n";
    }
    // What quantising did to each page, for the benchmark and for review.
    std::ofstream report(pagesDir / ("served-" + name + ".txt"));
    report << "# page, bytes, served bytes, worst picture RMSE (0-255, premultiplied), that picture, quantised\n";
    // The dash keeps the number of columns the same on a line without a worst picture.
    for (auto& f : figures)
      report << f.page << " " << f.pageBytes << " " << f.servedBytes << " " << std::fixed
             << std::setprecision(3) << f.worstRmse << " " << (f.worstPicture.empty() ? "-" : f.worstPicture)
             << " " << (f.quantised ? 1 : 0) << "\n";
    std::printf("assetgen: %s pages: %zu\n", name.c_str(), figures.size());
  }
  // Written last, after both densities succeeded. Each failure returns earlier and leaves the old
  // stamp, so the next run with the same pictures tries again.
  std::ofstream(stamp) << h;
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
    return 2;
  }
  // The folders to write into, made before anything else is: a file in the way is refused.
  for (const auto& [what, dir] : {std::pair<const char*, fs::path>{"output folder", outDir},
                                  std::pair<const char*, fs::path>{"contact sheet folder", sheetDir}}) {
    if (dir.empty()) continue;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
      std::fprintf(stderr, "assetgen: %s \"%s\" is not a folder\n", what, dir.c_str());
      return 2;
    }
    if (fs::create_directories(dir, ec); ec || !fs::is_directory(dir, ec)) {
      std::fprintf(stderr, "assetgen: cannot make the %s \"%s\": %s\n", what, dir.c_str(),
                   ec ? ec.message().c_str() : "it is not a folder");
      return 2;
    }
  }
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
    if (!seen.count(name) && insideOutput(name)) {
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

  if (errors.empty()) makePages(entries, prints, sources, outDir, jobs, errors);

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
