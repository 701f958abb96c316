// Every file name the game's code can ask for is in the asset manifest and was generated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::set<std::string> generatedList() {
  std::set<std::string> names;
  std::ifstream in(fs::path(SALON_TEST_ASSETS_DIR) / "asset_list.txt");
  std::string line;
  while (std::getline(in, line)) {
    auto space = line.find(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  return names;
}

// Every string literal naming a picture, sound or particle file in the game's sources,
// with the file and line it stands on.
std::vector<std::pair<std::string, std::string>> namesInCode() {
  std::vector<std::pair<std::string, std::string>> out;
  std::regex literal("\"([^\"\\\\]+\\.(png|mp3|plist))\"");
  for (const char* room : {"app", "screens"}) {
    for (auto& entry : fs::recursive_directory_iterator(fs::path(SALON_SOURCE_DIR) / room)) {
      auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find("//"));  // names in comments are not asked for
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
          out.emplace_back((*it)[1], entry.path().filename().string() + ":" + std::to_string(number));
      }
    }
  }
  return out;
}

TEST(AssetNames, EveryNameTheCodeUsesIsGenerated) {
  auto listed = generatedList();
  ASSERT_FALSE(listed.empty()) << "no asset_list.txt in " << SALON_TEST_ASSETS_DIR;
  auto used = namesInCode();
  ASSERT_GT(used.size(), 20u) << "the scan found too little to be looking in the right place";
  for (auto& [name, where] : used) {
    std::vector<std::string> files;
    auto at = name.find("%d");
    if (at == std::string::npos) {
      files.push_back(name);
    } else {
      // Numbered families run from 1 to 10, except the spa's stray brow hairs (5 a side).
      int last = name.rfind("SPA_eyebro_", 0) == 0 ? 5 : 10;
      for (int n = 1; n <= last; ++n) {
        std::string f = name;
        files.push_back(f.replace(at, 2, std::to_string(n)));
      }
    }
    for (auto& f : files) {
      EXPECT_TRUE(listed.count(f)) << f << " (" << where << ") is not in the asset manifest";
      EXPECT_TRUE(fs::exists(fs::path(SALON_TEST_ASSETS_DIR) / f)) << f << " was not generated";
    }
  }
}

TEST(AssetNames, EveryListedFileWasGenerated) {
  for (auto& name : generatedList())
    EXPECT_TRUE(fs::exists(fs::path(SALON_TEST_ASSETS_DIR) / name)) << name;
}

}  // namespace
