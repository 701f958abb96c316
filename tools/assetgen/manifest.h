// The asset manifest: every picture, sound and particle file the game reads.
//
// Manifest files (tools/assetgen/manifest/*.txt) hold one entry a line, `#` starts a comment:
//   picture NAME [FIRST-LAST] WxH [fill=#RRGGBB] [shape=rect|round|circle|none] [svg=FILE]
//   sound   NAME [FIRST-LAST] PRESET [seconds=S]
//   copy    NAME [from=FILE]
// A NAME with "%d" and a range stands for one file per number (from 0 to 9999, at most 1000 of
// them). A NAME is a path inside the output folder: neither absolute nor through "..". svg= and from= name sources
// under assets/. shape=none makes a fully transparent picture. A name with spaces is written in
// double quotes.
//
// Picture options for SVG sources (tools/assetgen/svg_template.h has the details):
//   svg=FILE        the source; it may hold {{key}} placeholders and <!--#include FILE-->
//   vars=TABLE      a variant table under assets/; the row whose key is the family number
//                   fills the placeholders, so ten lipsticks are one drawing and ten rows
//   row=KEY         take that row instead of the one named by the number
//   $key=VALUE      one more variable, for this line only (overrides the table)
// Built-in variables: n (the family number), name, width, height.
// gpu=rgba8 keeps a picture lossless on the GPU in the 2x set too, where the rest goes in 16 bits
// (tools/assetgen/pages.h): the girl herself and what the studio paints on her face, where a
// dither would show on the soft colours at arm's length.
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
