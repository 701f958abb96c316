#include "engine/page_index.h"

#include <iomanip>
#include <sstream>

#include "engine/log.h"
#include "engine/page_index_format.h"
#include "engine/picture_decode.h"

namespace stage {

namespace {

// "page NAME WIDTH HEIGHT FAMILY [FORMAT]"; null when the line is bad.
std::unique_ptr<TexturePage> readPage(std::istringstream& words, const std::string& setFolder,
                                      std::string& name) {
  auto page = std::make_unique<TexturePage>();
  std::string format;
  words >> name >> page->width >> page->height >> page->family;
  bool formatOk = true;
  if (words >> format) {
    if (format == page_index::kRgb565) page->format = PageFormat::RGB565;
    else if (format == page_index::kRgba4444) page->format = PageFormat::RGBA4444;
    else formatOk = format == page_index::kRgba8;
  } else {
    words.clear();  // the format is optional: RGBA8
    if (page->family.empty()) words.setstate(std::ios::failbit);
  }
  if (!words || !formatOk || page->width <= 0 || page->height <= 0 || page->width > kMaxPictureSide ||
      page->height > kMaxPictureSide)
    return nullptr;
  page->file = setFolder + name;
  return page;
}

}  // namespace

bool readPageIndex(const std::string& text, const std::string& path, const std::string& setFolder,
                   int density, PageIndex& out) {
  std::istringstream in(text);
  std::unordered_map<std::string, TexturePage*> byName;
  std::string line;
  int lineNo = 0;
  // The first line names the format; anything else is not an index this game can read.
  {
    std::getline(in, line);
    ++lineNo;
    std::istringstream words(line);
    std::string magic;
    int version = 0;
    words >> magic >> version;
    if (magic != page_index::kMagic) {
      logError("picture index \"%s\": not a page index (its first line is not \"%s %d\")", path.c_str(),
               page_index::kMagic, page_index::kVersion);
      return false;
    }
    if (!words || version != page_index::kVersion) {
      logError("picture index \"%s\": \"%s\" is another version of the page index; this game reads %s %d",
               path.c_str(), line.c_str(), page_index::kMagic, page_index::kVersion);
      return false;
    }
  }
  int unknown = 0, firstUnknownLine = 0;
  std::string firstUnknown;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind.empty()) continue;
    if (kind == page_index::kDensity) {
      // The folder chose the set and so its density already; a line that disagrees is said.
      int d = 0;
      if (!(words >> d) || d != density)
        logError("picture index \"%s\": density on line %d is not %d, the set's", path.c_str(), lineNo, density);
    } else if (kind == page_index::kPage) {
      std::string name;
      std::unique_ptr<TexturePage> page = readPage(words, setFolder, name);
      if (!page) {
        logError("picture index \"%s\": bad page on line %d", path.c_str(), lineNo);
        continue;
      }
      byName[name] = page.get();
      out.pages.push_back(std::move(page));
    } else if (kind == page_index::kPart) {
      // "part PAGE FILE X Y": FILE relative to the set folder, X Y its place on the page.
      std::string pageName;
      TexturePage::Part part;
      words >> pageName >> part.file >> part.x >> part.y;
      auto found = byName.find(pageName);
      if (!words || found == byName.end() || part.x < 0 || part.y < 0 ||
          part.x >= found->second->width || part.y >= found->second->height) {
        logError("picture index \"%s\": bad part on line %d", path.c_str(), lineNo);
        continue;
      }
      part.file = setFolder + part.file;
      found->second->parts.push_back(std::move(part));
    } else if (kind == page_index::kPicture) {
      // "picture "NAME" PAGE X Y TRIMX TRIMY TRIMW TRIMH WIDTH HEIGHT OPAQUE", in the set's pixels.
      auto t = std::make_unique<Texture>();
      std::string pageName;
      int opaque = 0, w = 0, h = 0;
      words >> std::quoted(t->file) >> pageName >> t->pageX >> t->pageY >> t->trimX >> t->trimY >> t->trimWidth >>
          t->trimHeight >> w >> h >> opaque;
      // A number too big for an int leaves the stream failed: nothing read is trusted then.
      // Every sum is taken in 64 bits, so a hostile line cannot overflow on its way to refusal.
      auto fits = [](long long at, long long size, long long within) {
        return at >= 0 && size >= 0 && at + size <= within;
      };
      auto found = byName.find(pageName);
      const TexturePage* page = found == byName.end() ? nullptr : found->second;
      bool ok = static_cast<bool>(words) && w >= 0 && h >= 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
                fits(t->trimX, t->trimWidth, w) && fits(t->trimY, t->trimHeight, h);
      if (ok && pageName != page_index::kNoPage)
        ok = page && fits(t->pageX, t->trimWidth, page->width) && fits(t->pageY, t->trimHeight, page->height);
      if (!ok) {
        logError("picture index \"%s\": bad picture \"%s\" on line %d", path.c_str(), t->file.c_str(), lineNo);
        // Said once: asking for it later gives the empty picture without a second line.
        auto empty = std::make_unique<Texture>();
        empty->file = t->file;
        out.pictures[t->file] = std::move(empty);
        continue;
      }
      t->density = density;
      t->width = w / density;
      t->height = h / density;
      t->opaque = opaque != 0;
      t->page = t->trimWidth > 0 && t->trimHeight > 0 ? page : nullptr;
      std::string name = t->file;
      out.pictures[name] = std::move(t);
    } else if (unknown++ == 0) {
      firstUnknown = kind;
      firstUnknownLine = lineNo;
    }
  }
  // A kind a later writer added: left out, said once for the whole index.
  if (unknown > 0)
    logError("picture index \"%s\": %d line%s of an unknown kind ignored, the first \"%s\" on line %d", path.c_str(),
             unknown, unknown == 1 ? "" : "s", firstUnknown.c_str(), firstUnknownLine);
  return true;
}

}  // namespace stage
