// Desktop front end: writing screenshots as PNG files (libspng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// Writes RGBA rows (top to bottom) as a PNG file; false with a reason on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace desktop
