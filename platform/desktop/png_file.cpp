/*
 * Encodes an RGBA picture to PNG in memory, then writes the finished bytes to disk in one go, so a
 * failed encoding never touches the target file.
 */
#include "platform/desktop/png_file.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>

namespace desktop {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
  // Four bytes a pixel are required exactly: a 2x3 picture needs 24.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    error = "no picture to write";
    return false;
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) {
    error = "out of memory";
    return false;
  }
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int err = spng_set_ihdr(ctx, &ihdr);
  if (!err)
    err = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  void* png = err ? nullptr : spng_get_png_buffer(ctx, &size, &err);
  // The encoded buffer belongs to the caller and outlives the context, so it is released
  // separately with free().
  spng_ctx_free(ctx);
  if (!png) {
    error = std::string("cannot encode PNG (") + spng_strerror(err) + ")";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(png, 1, size, f) == size;
  // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed write.
  if (f && std::fclose(f) != 0) ok = false;
  std::free(png);
  if (!ok) error = "cannot write \"" + path + "\"";
  return ok;
}

}  // namespace desktop
