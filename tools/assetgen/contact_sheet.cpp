/*
 * Draws PNG overviews of generated pictures, one sheet for each origin file. Entries are grouped
 * by origin, then every group gets its own thread, which lays out a grid of captioned thumbnails
 * and writes the sheet. The threads share only the result and error lists, and all are joined
 * before the paths are returned.
 */
#include "tools/assetgen/contact_sheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

constexpr int kColumns = 8;
constexpr int kThumb = 150;
// The 40 units under the thumbnail hold two caption lines: the lower baseline is at 4 + 150 + 31 =
// 185 of the cell's 190.
constexpr int kCellW = 180, kCellH = 150 + 40, kMargin = 12, kTitle = 44;

void checkerboard(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  // The clip cuts squares that stick out when a side is not a multiple of 10; the restore at the
  // end lifts it again.
  cairo_clip(cr);
  for (int j = 0; j * 10 < h; ++j)
    for (int i = 0; i * 10 < w; ++i) {
      double shade = (i + j) % 2 ? 0.86 : 0.96;
      cairo_set_source_rgb(cr, shade, shade, shade);
      cairo_rectangle(cr, x + i * 10, y + j * 10, 10, 10);
      cairo_fill(cr);
    }
  cairo_restore(cr);
}

void centredText(cairo_t* cr, const std::string& text, double cx, double y, double size,
                 double maxWidth) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  // Text that is too wide is shrunk in proportion and measured again, because the centring needs
  // the new extents: size 12 at width 348 becomes size 6 for a limit of 174.
  if (ext.width > maxWidth) {
    cairo_set_font_size(cr, size * maxWidth / ext.width);
    cairo_text_extents(cr, text.c_str(), &ext);
  }
  // Subtracting the bearing centres the drawn ink rather than the pen's starting point.
  cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, y);
  cairo_show_text(cr, text.c_str());
}

// The rectangle of pixels that are not fully transparent; true when it is clearly smaller
// than the picture (an empty picture keeps its full size).
bool visibleBounds(cairo_surface_t* pic, int& x0, int& y0, int& w, int& h) {
  int pw = cairo_image_surface_get_width(pic), ph = cairo_image_surface_get_height(pic);
  x0 = 0, y0 = 0, w = pw, h = ph;
  // Without an ARGB32 alpha channel there is no transparency to measure, so the full size set
  // above stands.
  if (cairo_image_surface_get_format(pic) != CAIRO_FORMAT_ARGB32) return false;
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(pic);
  const unsigned char* data = cairo_image_surface_get_data(pic);
  int stride = cairo_image_surface_get_stride(pic);
  // The limits start inverted, so the first visible pixel sets all four and a maxX still at -1
  // means nothing is visible.
  int minX = pw, minY = ph, maxX = -1, maxY = -1;
  for (int y = 0; y < ph; ++y) {
    // Rows are a stride of bytes apart, which may exceed the width; each pixel is a native 32-bit
    // word with alpha in its top 8 bits.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < pw; ++x)
      if (row[x] >> 24) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  }
  if (maxX < 0) return false;
  int bw = maxX - minX + 1, bh = maxY - minY + 1;
  // A box over 60% of the area is not worth cutting: in a 100x100 picture, 80x80 is shown whole
  // while 70x70 is cut.
  if (bw * bh > pw * ph * 0.6) return false;
  int pad = 4;
  // The padding stops at the picture's edges: ink in columns 2 to 50 of a wide picture gives x0 =
  // 0 and w = 55.
  x0 = std::max(0, minX - pad), y0 = std::max(0, minY - pad);
  w = std::min(pw, maxX + pad + 1) - x0, h = std::min(ph, maxY + pad + 1) - y0;
  return true;
}

bool writeSheet(const std::string& title, const std::vector<const Entry*>& pictures,
                const fs::path& assetsDir, const fs::path& out, std::string& why) {
  // Rounds up so a partly filled last row gets its space: 17 pictures need 3 rows.
  int rows = static_cast<int>((pictures.size() + kColumns - 1) / kColumns);
  int width = kMargin * 2 + kColumns * kCellW;
  int height = kMargin * 2 + kTitle + rows * kCellH;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 1, 0.98, 0.95);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_source_rgb(cr, 0.36, 0.16, 0.29);
  centredText(cr, title + "  (" + std::to_string(pictures.size()) + " pictures)", width / 2.0,
              kMargin + 30, 24, width - 2 * kMargin);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  bool ok = true;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Entry& e = *pictures[i];
    // Cells fill row by row: index 10 is column 2, row 1, at x = 372, y = 246.
    double x = kMargin + static_cast<double>(i % kColumns) * kCellW;
    double y = kMargin + kTitle + static_cast<double>(i / kColumns) * kCellH;
    double tx = x + (kCellW - kThumb) / 2.0, ty = y + 4;
    checkerboard(cr, tx, ty, kThumb, kThumb);
    cairo_surface_t* pic =
        cairo_image_surface_create_from_png((assetsDir / e.name).string().c_str());
    // A failed load yields a surface with an error status, not null, so it can be destroyed like
    // the others. The cell keeps its checkerboard and captions, and the remaining pictures are
    // still drawn.
    if (cairo_surface_status(pic) == CAIRO_STATUS_SUCCESS) {
      // Show what is drawn: a full-canvas layer with a small part on it is cut to that part
      // (the size line says so), and small pictures are enlarged (at most 4x).
      int x0, y0, pw, ph;
      bool trimmed = visibleBounds(pic, x0, y0, pw, ph);
      // The tightest limit wins, which keeps the proportions: a 30x20 picture is held to 4x,
      // becoming 120x80 and centred with offsets 15 and 35.
      double scale = std::min({kThumb / static_cast<double>(pw), kThumb / static_cast<double>(ph), 4.0});
      cairo_save(cr);
      cairo_rectangle(cr, tx, ty, kThumb, kThumb);
      cairo_clip(cr);
      cairo_translate(cr, tx + (kThumb - pw * scale) / 2, ty + (kThumb - ph * scale) / 2);
      cairo_scale(cr, scale, scale);
      // The source offset is taken in the current coordinates, so it follows the translate and
      // scale. It puts the cut's corner at the origin, and the rectangle below keeps the rest of
      // the picture out.
      cairo_set_source_surface(cr, pic, -x0, -y0);
      cairo_rectangle(cr, 0, 0, pw, ph);
      cairo_fill(cr);
      cairo_restore(cr);
      if (trimmed) {
        cairo_set_source_rgb(cr, 0.75, 0.45, 0.6);
        // The half-unit shift puts the one-unit line on pixel centres, so it stays sharp.
        cairo_rectangle(cr, tx + 0.5, ty + 0.5, kThumb - 1, kThumb - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      }
    } else {
      ok = false;
      why = "cannot read " + e.name;
    }
    cairo_surface_destroy(pic);
    cairo_set_source_rgb(cr, 0.36, 0.16, 0.29);
    centredText(cr, e.name, x + kCellW / 2.0, ty + kThumb + 16, 12, kCellW - 6);
    cairo_set_source_rgb(cr, 0.5, 0.4, 0.48);
    centredText(cr, std::to_string(e.width) + "x" + std::to_string(e.height), x + kCellW / 2.0,
                ty + kThumb + 31, 10, kCellW - 6);
  }
  cairo_destroy(cr);
  // The sheet is written even if some pictures could not be read, but the result is then still
  // false. A write failure replaces any earlier message in why.
  if (cairo_surface_write_to_png(sheet, out.string().c_str()) != CAIRO_STATUS_SUCCESS) {
    ok = false;
    why = "cannot write " + out.string();
  }
  cairo_surface_destroy(sheet);
  return ok;
}

}  // namespace

std::vector<std::string> writeContactSheets(const std::vector<Entry>& entries,
                                            const std::string& assetsDir,
                                            const std::string& sheetDir,
                                            std::vector<std::string>& errors) {
  std::map<std::string, std::vector<const Entry*>> byFile;
  // The group is the origin up to its first colon, or the whole origin if it has none. The groups
  // hold pointers, so entries must stay unchanged until the threads are joined.
  for (auto& e : entries)
    if (e.kind == "picture") byFile[e.origin.substr(0, e.origin.find(':'))].push_back(&e);
  fs::create_directories(sheetDir);
  std::vector<std::pair<std::string, std::vector<const Entry*>>> jobs(byFile.begin(), byFile.end());
  // Each job has its own slot, so the returned paths follow the sorted group order and not the
  // order in which threads finish.
  std::vector<std::string> written(jobs.size());
  std::mutex lock;
  std::vector<std::thread> pool;
  // The index is captured by value because the loop variable moves on while the threads run.
  for (size_t j = 0; j < jobs.size(); ++j)
    pool.emplace_back([&, j] {
      std::string stem = fs::path(jobs[j].first).stem().string();
      fs::path out = fs::path(sheetDir) / (stem + ".png");
      std::string why;
      bool ok = writeSheet(stem, jobs[j].second, assetsDir, out, why);
      // Drawing runs outside the lock; only recording the outcome is serialised, since the threads
      // append to the same error list.
      std::lock_guard<std::mutex> guard(lock);
      if (ok)
        written[j] = out.string();
      else
        errors.push_back("contact sheet " + stem + ": " + why);
    });
  for (auto& t : pool) t.join();
  // Failed jobs left their slots empty, so these are dropped.
  written.erase(std::remove(written.begin(), written.end(), std::string()), written.end());
  return written;
}

}  // namespace assetgen
