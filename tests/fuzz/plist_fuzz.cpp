// The plist reader on any bytes: never a crash, and a value tree that keeps its promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/plist.h"

namespace {

// Nesting within the limit, reals finite, dict keys unique, lines counted from 1.
void check(const stage::PlistValue& v, int depth) {
  if (depth > stage::kMaxPlistDepth + 1 || v.line < 0) std::abort();
  if (v.type == stage::PlistValue::Type::Real && !std::isfinite(v.real)) std::abort();
  for (auto& item : v.items) check(item, depth + 1);
  for (size_t i = 0; i < v.entries.size(); ++i) {
    for (size_t j = 0; j < i; ++j)
      if (v.entries[j].first == v.entries[i].first) std::abort();
    check(v.entries[i].second, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  stage::PlistValue root;
  std::string error;
  if (stage::parsePlist(xml, root, error)) {
    check(root, 0);
  } else if (error.rfind("line ", 0) != 0) {
    std::abort();  // every refusal names its line
  }
  return 0;
}
