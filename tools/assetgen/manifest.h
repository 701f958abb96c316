// The asset manifest: every picture, sound and particle file the game reads.
//
// Manifest files (tools/assetgen/manifest/*.txt) hold one entry a line, `#` starts a comment:
//   picture NAME [FIRST-LAST] WxH [fill=#RRGGBB] [shape=rect|round|circle|none] [svg=FILE]
//   sound   NAME [FIRST-LAST] PRESET [seconds=S]
//   copy    NAME [from=FILE]
// A NAME with "%d" and a range stands for one file per number. svg= and from= name sources
// under assets/. shape=none makes a fully transparent picture. A name with spaces is written in
// double quotes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace assetgen {

struct Entry {
  std::string kind;                          // "picture", "sound", "copy"
  std::string name;                          // output file name
  int number = -1;                           // the family number, -1 outside a family
  int width = 0, height = 0;                 // pictures
  std::string preset;                        // sounds
  std::map<std::string, std::string> options;
  std::string origin;                        // "file:line" of the manifest entry
  std::string definition;                    // the manifest line, for change detection
};

// Reads every *.txt in the folder (sorted by name) and expands the families. Errors are
// appended to `errors` as "file:line: reason".
std::vector<Entry> readManifest(const std::string& folder, std::vector<std::string>& errors);

}  // namespace assetgen
