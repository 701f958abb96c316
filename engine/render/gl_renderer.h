// stage: the OpenGL ES 2 renderer, shared by the desktop and web front ends.
//
// Does: turns a DrawList into GL calls. One vertex buffer is filled per frame and each batch of
// the list (consecutive quads with one texture and blend mode) is one draw call. Pictures are
// uploaded on first use, one texture object per picture, kept in Texture::rendererHandle.
// Trimmed (the default): only the picture's non-transparent rectangle is uploaded and drawn,
// with a one-pixel transparent rim where the rectangle does not reach the picture's edge, so
// filtering at its border matches the full picture. Untrimmed: the whole picture is uploaded
// and every quad is widened back to the full picture (for measuring what trimming saves).
// Colours are premultiplied (the texture cache premultiplies), so soft edges have no fringes.
// Does not: make the GL context, swap buffers or know about windows; the front end does that
// and calls everything here with its context current. No calls of any windowing library.
// Who frees what: the renderer owns its GL objects and the picture textures it uploaded;
// shutdown() deletes them (the context must still be current) and clears the handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/render/draw_list.h"

namespace stage {

struct Texture;

struct RendererStats {
  size_t drawCalls = 0;        // glDrawElements calls in the last frame
  size_t quads = 0;            // quads drawn in the last frame
  size_t textureSwitches = 0;  // texture binds that changed the bound texture, last frame
  size_t frameTextureBytes = 0;  // bytes of the distinct picture textures the last frame drew
  size_t textures = 0;         // picture textures alive
  size_t textureBytes = 0;     // bytes of picture texture memory alive (RGBA8)
};

class GLRenderer {
 public:
  GLRenderer() = default;
  GLRenderer(const GLRenderer&) = delete;
  GLRenderer& operator=(const GLRenderer&) = delete;
  ~GLRenderer();

  // Compiles the shaders and makes the buffers; false with a reason if GL refuses.
  bool init(std::string& error);
  // Deletes every GL object made here, picture textures included.
  void shutdown();
  bool ready() const { return program_ != 0; }

  // Trimmed uploads (default) or whole pictures. Changing it drops the textures uploaded so far.
  void setTrimming(bool on);
  bool trimming() const { return trimming_; }

  // Starts a frame: clears to the colour. The world (origin bottom-left, pixels) spans
  // `world`, drawn into a viewport of viewportWidth x viewportHeight pixels.
  void beginFrame(Size world, int viewportWidth, int viewportHeight, Color4 clear = {0, 0, 0, 255});
  // Draws the list over what the frame holds (call it again for overlays).
  void draw(const DrawList& list);
  // Counts of the frame so far and of the textures alive.
  const RendererStats& stats() const { return stats_; }

  // Reads the framebuffer into RGBA rows from top to bottom, alpha forced opaque (what the
  // window shows).
  static void readPixels(int width, int height, std::vector<uint8_t>& rgba);

 private:
  // Uploads the picture if it has no texture yet; returns the texture object.
  uint32_t textureFor(const Texture& t);
  void dropTextures();

  uint32_t program_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, white_ = 0;
  int uWorldScale_ = -1, uUvTransform_ = -1, uSampler_ = -1;
  int aPosition_ = -1, aUv_ = -1, aColor_ = -1;
  bool trimming_ = true;
  std::vector<const Texture*> uploaded_;
  std::vector<const Texture*> drawnThisFrame_;
  std::vector<QuadVertex> widened_;  // untrimmed mode's copy of the vertices
  RendererStats stats_;
};

// What a picture costs on the GPU and where its drawn rectangle sits in the uploaded texture.
struct TextureLayout {
  int width = 0, height = 0;  // uploaded size in pixels
  int left = 0, top = 0;      // where the trimmed rectangle starts inside it
};
// Layout of the picture for trimmed or whole uploads.
TextureLayout textureLayout(const Texture& t, bool trimmed);

// The quad of a sprite drawn with the trimmed rectangle, widened to cover the full picture
// (uv then spans the whole picture). Corners as in DrawList::addQuad.
void widenToFullPicture(const Texture& t, const QuadVertex in[4], QuadVertex out[4]);

}  // namespace stage
