#include "platform/common/command_line.h"

#include <dirent.h>
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace frontend {

bool parseSize(const std::string& text, int minSide, int& width, int& height) {
  int w = 0, h = 0;
  char extra = 0;
  // The %c must find nothing: "800x600" converts two items and passes, "800x600px" converts three
  // and fails.
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < minSide || h < minSide ||
      w > 16384 || h > 16384)
    return false;
  width = w;
  height = h;
  return true;
}

std::string folderProblem(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "does not exist" : "cannot be read";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  // stat succeeds even on a folder whose contents may not be listed, so it is opened as well.
  DIR* d = opendir(path.c_str());
  if (!d) return "cannot be read";
  closedir(d);
  return {};
}

bool checkAssetsFolder(const char* program, const std::string& path) {
  std::string problem = folderProblem(path);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: assets folder \"%s\" %s\n", program, path.c_str(), problem.c_str());
  return false;
}

void giveBigBlocksBack() {
#ifdef __GLIBC__
  // Setting the threshold explicitly also stops glibc from adjusting it by itself.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

std::istream* openScript(const std::string& path, std::ifstream& file, const char* program) {
  if (path == "-") return &std::cin;
  // A folder opens as a file here, and only its first read fails.
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s: script \"%s\" is a folder\n", program, path.c_str());
    return nullptr;
  }
  file.open(path);
  if (file) return &file;
  std::fprintf(stderr, "%s: cannot read script \"%s\"\n", program, path.c_str());
  return nullptr;
}

int usageError(const char* program, const std::string& why, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", program, why.c_str(), usage);
  return 2;
}

}  // namespace frontend
