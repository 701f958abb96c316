// Small helpers for writing JSON text.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/log.h"

namespace frontend {

inline std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Shortest text that reads back as the same float; whole numbers without a fraction. JSON has
// no NaN or infinity: such a number is written as null, and a log line says one was met, so a
// bad value shows instead of passing for a real one.
inline std::string jsonNumber(double v) {
  if (!std::isfinite(v)) {
    stage::logTagged(stage::LogLevel::Warn, "dump",
                     "a number that is not finite (%s) is written as null",
                     std::isnan(v) ? "NaN" : v > 0 ? "+infinity" : "-infinity");
    return "null";
  }
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[32];
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (static_cast<float>(std::strtod(buf, nullptr)) == static_cast<float>(v)) break;
  }
  return buf;
}

}  // namespace frontend
