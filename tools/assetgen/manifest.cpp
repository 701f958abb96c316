#include "tools/assetgen/manifest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

// Families are a few pictures or sounds each (ten at most today); a range of millions is a typo
// that would fill the memory.
constexpr int kMaxFamilyNumber = 9999;
constexpr int kMaxFamilySize = 1000;

// Replaces the first %d only; text without one comes back unchanged.
std::string replaceNumber(const std::string& pattern, int n) {
  std::string out = pattern;
  auto at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

}  // namespace

std::vector<Entry> readManifest(const std::string& folder, std::vector<std::string>& errors) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  if (ec) errors.push_back(folder + ": " + ec.message());
  std::sort(files.begin(), files.end());

  std::vector<Entry> out;
  for (auto& path : files) {
    std::ifstream in(path);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      std::string origin = path.filename().string() + ":" + std::to_string(lineNo);
      // `#` starts a comment only at the start of a word: fill=#F7A8C4 is a colour.
      size_t hashAt = 0;
      while ((hashAt = line.find('#', hashAt)) != std::string::npos &&
             hashAt > 0 && line[hashAt - 1] != ' ' && line[hashAt - 1] != '\t')
        ++hashAt;
      std::string body = line.substr(0, hashAt);
      std::istringstream words(body);
      std::vector<std::string> w;
      for (std::string s; words >> std::quoted(s);) w.push_back(s);
      if (w.empty()) continue;
      Entry e;
      e.kind = w[0];
      e.origin = origin;
      e.definition = body;
      if (w.size() < 2 || (e.kind != "picture" && e.kind != "sound" && e.kind != "copy")) {
        errors.push_back(origin + ": expected picture, sound or copy with a name");
        continue;
      }
      std::string name = w[1];
      // Every output stays inside the output folder.
      bool outside = name.empty() || fs::path(name).is_absolute();
      for (const auto& part : fs::path(name)) outside = outside || part == "..";
      if (outside) {
        errors.push_back(origin + ": \"" + name + "\" is not a name inside the output folder");
        continue;
      }
      size_t i = 2;
      int first = -1, last = -1;
      bool family = name.find("%d") != std::string::npos;
      if (family) {
        char extra = 0;
        if (i >= w.size() || std::sscanf(w[i].c_str(), "%d-%d%c", &first, &last, &extra) != 2 ||
            first < 0 || first > last || last > kMaxFamilyNumber || last - first >= kMaxFamilySize) {
          errors.push_back(origin + ": a family name with %d needs a range FIRST-LAST, from 0 to " +
                           std::to_string(kMaxFamilyNumber) + ", at most " +
                           std::to_string(kMaxFamilySize) + " numbers");
          continue;
        }
        ++i;
      }
      bool bad = false;
      if (e.kind == "picture") {
        if (i >= w.size() || std::sscanf(w[i].c_str(), "%dx%d", &e.width, &e.height) != 2 ||
            e.width <= 0 || e.height <= 0 || e.width > 4096 || e.height > 4096) {
          errors.push_back(origin + ": a picture needs a size WxH (at most 4096x4096)");
          continue;
        }
        ++i;
      } else if (e.kind == "sound") {
        if (i >= w.size() || w[i].find('=') != std::string::npos) {
          errors.push_back(origin + ": a sound needs a preset");
          continue;
        }
        e.preset = w[i++];
      }
      for (; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) {
          errors.push_back(origin + ": expected key=value, got \"" + w[i] + "\"");
          bad = true;
          break;
        }
        e.options[w[i].substr(0, eq)] = w[i].substr(eq + 1);
      }
      if (bad) continue;
      if (!family) {
        e.name = name;
        out.push_back(e);
        continue;
      }
      for (int n = first; n <= last; ++n) {
        Entry k = e;
        k.name = replaceNumber(name, n);
        k.number = n;
        for (auto& [key, value] : k.options) value = replaceNumber(value, n);
        out.push_back(k);
      }
    }
  }
  return out;
}

}  // namespace assetgen
