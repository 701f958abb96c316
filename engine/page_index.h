// stage: reading a picture set's page index (the format: engine/page_index_format.h).
//
// Gives the set's pages (not decoded: their files, sizes, families, formats and parts) and its
// pictures, each with its place on a page. A line that is bad gives one error naming it: a bad
// picture line leaves that picture empty (asking for it later says nothing more), a bad page
// or part line is left out. An index of another version, or no page index at all, is refused
// with one error naming it and gives nothing: the cache then does as if the file were not there.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/texture_page.h"

namespace stage {

struct PageIndex {
  std::vector<std::unique_ptr<TexturePage>> pages;  // in the index's order
  std::unordered_map<std::string, std::unique_ptr<Texture>> pictures;
};

// `text`: the index; `path`: how error lines name it; `setFolder`: the set's folder in the
// assets ("pages/1x/"), which the page and part files are relative to; `density`: the set's.
// False when it was refused.
bool readPageIndex(const std::string& text, const std::string& path, const std::string& setFolder,
                   int density, PageIndex& out);

}  // namespace stage
