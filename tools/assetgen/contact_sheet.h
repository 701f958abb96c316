// Contact sheets: every generated picture of one manifest file on one PNG, with its name and
// size, over a checkerboard so transparent parts show. For reviewing the art at a glance.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/manifest.h"

namespace assetgen {

// Writes SHEET_DIR/<manifest file stem>.png for every manifest file that lists pictures,
// reading the pictures from `assetsDir`. Returns the files written; problems go to `errors`.
std::vector<std::string> writeContactSheets(const std::vector<Entry>& entries,
                                            const std::string& assetsDir,
                                            const std::string& sheetDir,
                                            std::vector<std::string>& errors);

}  // namespace assetgen
