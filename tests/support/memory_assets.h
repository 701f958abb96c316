// An asset reader that serves files held in memory: the engine reads no file on disk with it.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/assets.h"

namespace salon_test {

class MemoryAssets : public stage::AssetReader {
 public:
  // Filled before it is handed to the engine; read from several threads after that.
  void put(const std::string& name, const std::string& bytes) {
    files_[name].assign(bytes.begin(), bytes.end());
    served_[name] = false;
  }
  // Copies a file of the generated assets (relative to the assets folder) into memory.
  void copyFrom(const std::filesystem::path& folder, const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    files_[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    served_[name] = false;
  }

  bool read(const std::string& name, std::vector<uint8_t>& bytes) override {
    auto it = files_.find(name);
    if (it == files_.end()) return false;
    bytes = it->second;
    ++reads_;
    served_.find(name)->second = true;  // a lookup only: safe beside other threads reading
    return true;
  }
  bool exists(const std::string& name) override { return files_.count(name) != 0; }

  // Whether the engine read that file, and how many whole reads it made.
  bool served(const std::string& name) const {
    auto it = served_.find(name);
    return it != served_.end() && it->second;
  }
  int reads() const { return reads_; }

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<std::string, std::atomic<bool>> served_;
  std::atomic<int> reads_{0};
};

}  // namespace salon_test
