// stage: the page index, index.txt of a picture set: what tools/assetgen writes and the texture
// cache reads (engine/page_index.cpp). Both spell it with these names, so the two cannot part.
//
// One line per record, words separated by spaces; the first line names the format:
//   salon-pages 1                      the format and its version: another version is refused
//   density D                          picture pixels per layout unit (1 or 2), as the folder says
//   page NAME WIDTH HEIGHT FAMILY [FORMAT]
//   picture "NAME" PAGE X Y TRIMX TRIMY TRIMW TRIMH WIDTH HEIGHT OPAQUE
//   part PAGE FILE X Y                 only in a served index (the browser's copy)
// page: a PNG in the set folder, WIDTH x HEIGHT pixels, holding pictures of one FAMILY (a
// manifest file: the pictures of a screen, queued together); FORMAT (rgba8 when left out,
// rgb565 or rgba4444) is how the game keeps it on the GPU.
// picture: NAME as the game asks for it, quoted; PAGE the page it is on, or "-" when it has no
// visible pixel; X Y where its trimmed rectangle starts on the page; TRIMX TRIMY TRIMW TRIMH
// the rectangle in the picture; WIDTH HEIGHT the whole picture; all in the set's pixels.
// OPAQUE 1: every pixel of a full-canvas picture is opaque, so it may be drawn without
// blending; 0 otherwise.
// part: a page served in parts, one PNG each (FILE, relative to the set folder, each with a
// palette of its own); X Y: where the part goes on the page. Parts follow their page's line.
// A line of another kind is ignored (said once per index), so a later writer may add kinds.
#pragma once

namespace stage::page_index {

inline constexpr const char* kFileName = "index.txt";
inline constexpr const char* kMagic = "salon-pages";
inline constexpr int kVersion = 1;
inline constexpr const char* kDensity = "density";
inline constexpr const char* kPage = "page";
inline constexpr const char* kPicture = "picture";
inline constexpr const char* kPart = "part";
inline constexpr const char* kNoPage = "-";
inline constexpr const char* kRgba8 = "rgba8";
inline constexpr const char* kRgb565 = "rgb565";
inline constexpr const char* kRgba4444 = "rgba4444";

}  // namespace stage::page_index
