// Which folder may include which: every arrow runs down, from the front ends through the app
// and the screens to the engine, so that a screen, a front end or the engine can be changed or
// replaced without the rooms below it noticing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Room {
  const char* folder;                // its own files, subfolders included
  std::vector<std::string> reaches;  // folders it may include from, besides its own
};

// A screen of its own: the engine, the frame and itself, never another screen nor the app.
Room screen(const char* folder) { return {folder, {"engine/", "screens/frame/"}}; }

const Room kRooms[] = {
    {"engine/", {}},
    {"screens/frame/", {"engine/"}},
    screen("screens/menus/"),
    screen("screens/spa/"),
    screen("screens/makeup/"),
    screen("screens/dressup/"),
    {"app/", {"engine/", "screens/"}},
    {"platform/common/", {"engine/"}},
    {"platform/headless/", {"engine/", "platform/common/", "screens/frame/", "app/"}},
    {"platform/desktop/", {"engine/", "platform/common/", "screens/frame/", "app/"}},
    {"platform/web/", {"engine/", "platform/common/", "screens/frame/", "app/"}},
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// "file:line includes what" for every quoted include of the room outside what it may reach.
std::vector<std::string> upwardIncludes(const Room& room, size_t& filesRead) {
  std::vector<std::string> out;
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (auto& entry : fs::recursive_directory_iterator(fs::path(SALON_SOURCE_DIR) / room.folder)) {
    auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    ++filesRead;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      std::string target = m[1];
      bool allowed = startsWith(target, room.folder);
      for (const std::string& below : room.reaches) allowed = allowed || startsWith(target, below);
      if (!allowed)
        out.push_back(fs::relative(entry.path(), SALON_SOURCE_DIR).string() + ":" +
                      std::to_string(number) + " includes " + target);
    }
  }
  return out;
}

TEST(Rooms, NoIncludeRunsUpward) {
  for (const Room& room : kRooms) {
    size_t files = 0;
    std::vector<std::string> wrong = upwardIncludes(room, files);
    EXPECT_GT(files, 0u) << room.folder << " has no sources: the table names a folder that went";
    for (const std::string& w : wrong) ADD_FAILURE() << w;
  }
}

}  // namespace
