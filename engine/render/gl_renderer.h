// stage: the OpenGL ES 2 renderer, shared by the desktop and web front ends.
//
// Does: turns a DrawList into GL calls. One vertex buffer is filled per frame and each batch of
// the list (consecutive quads on one texture page with one blend mode) is one draw call. Pages
// become one texture object each (TexturePage::rendererHandle): a page the cache has decoded is
// streamed up a few rows a frame (kStreamBytesPerFrame, or what the front end sets for frames
// that draw little; making its texture comes out of the same allowance) before anything draws
// from it, so a new screen's pages are on the GPU by the time its fade shows it; a page drawn
// before it is all up is finished at once, and one not decoded yet is left out. A page kept in
// a 16-bit format (TexturePage::format) is packed on the way up (pixel_formats.h). The cache's
// CPU copy is freed right after; the texture of a page the cache gave back (its generation
// changed) is let go at the next frame and deleted from then on, a few a frame
// (kDeleteBytesPerFrame), all of them before a new texture is made.
// Opaque batches are drawn with blending off. A fade's veil (DrawList::veil) darkens what it
// covers instead of being blended over it.
// Colours are premultiplied (the texture cache premultiplies), so soft edges have no fringes.
// GL state (program, uniforms, blending, the bound texture, viewport, clear colour, buffers and
// vertex attributes) is kept from frame to frame and set only when it changes: in a browser
// every call costs. So nothing else may change GL state in the renderer's context; after
// init() everything is set afresh.
// Does not: make the GL context, swap buffers or know about windows; the front end does that
// and calls everything here with its context current. No calls of any windowing library.
// Who frees what: the renderer owns its GL objects and the picture textures it uploaded;
// shutdown() deletes them (the context must still be current) and clears the handles.
// Threads: the main thread only. It never waits for a page: a batch whose page is not decoded
// yet is left out of the frame (stillNeeds() says so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/page_needs.h"
#include "engine/render/draw_list.h"

namespace stage {

struct TexturePage;

struct RendererStats {
  size_t drawCalls = 0;        // glDrawElements calls in the last frame
  size_t quads = 0;            // quads drawn in the last frame
  size_t textureSwitches = 0;  // texture binds that changed the bound texture, last frame
  size_t frameTextureBytes = 0;  // bytes of the distinct pages the last frame drew
  size_t textures = 0;         // page textures alive
  size_t textureBytes = 0;     // bytes of page texture memory alive (in each page's format)
  uint64_t uploadedBytes = 0;  // bytes uploaded since init, counting uploads again
  size_t blendedPixels = 0;    // pixels the last frame's blended quads cover (world pixels)
};

// Bytes of page rows sent to the GPU ahead of need in one frame.
inline constexpr size_t kStreamBytesPerFrame = 2u << 20;
// The same in a frame that draws next to nothing (a fade at its darkest).
inline constexpr size_t kStreamBytesPerBareFrame = 6u << 20;
// Bytes of textures of given-back pages deleted in one frame (beyond the first of them).
inline constexpr size_t kDeleteBytesPerFrame = 8u << 20;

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

  // Whether the cache's CPU copy of a page goes once uploaded (default true).
  void setDropPixelsAfterUpload(bool on) { dropAfterUpload_ = on; }
  // Bytes of page rows the next frames send up ahead of need (default kStreamBytesPerFrame).
  // Making a texture takes its bytes out of the same allowance (a frame's first new texture
  // is made even when it is bigger): a software GL clears every byte of a new texture, about
  // 2 MB a millisecond, as costly as sending rows into it.
  void setStreamBytesPerFrame(size_t bytes) { streamBytes_ = bytes; }
  // Bytes of new textures the next frames make ahead of need (default: no limit).
  void setNewTextureBytesPerFrame(size_t bytes) { newTextureBytes_ = bytes; }

  // What a frame does before it draws, for a frame that draws nothing (what is shown stays):
  // textures of given-back pages go, decoded pages go on up. beginFrame does it too.
  void tend();
  // Starts a frame: clears to the colour. The world (origin bottom-left, pixels) spans
  // `world`, drawn into a viewport of viewportWidth x viewportHeight pixels.
  void beginFrame(Size world, int viewportWidth, int viewportHeight, Color4 clear = {0, 0, 0, 255});
  // Draws the list over what the frame holds (call it again for overlays).
  void draw(const DrawList& list);
  // What drawing the list still needs (engine/page_needs.h), its pages' uploads counted: its
  // wouldWait() says that drawing it now would wait for a page, or leave a picture out.
  PageNeeds stillNeeds(const DrawList& list) const;
  // The same for every page in the cache's life: all in and up once allIn().
  PageNeeds stillNeeds() const;
  // Counts of the frame so far and of the textures alive.
  const RendererStats& stats() const { return stats_; }

  // Reads the framebuffer into RGBA rows from top to bottom, alpha forced opaque (what the
  // window shows).
  static void readPixels(int width, int height, std::vector<uint8_t>& rgba);

 private:
  struct Upload {
    const TexturePage* page;
    uint64_t generation;
    size_t bytes;
    uint32_t name;
  };
  // A page on its way up: its texture exists, rows [0, rowsDone) are in it.
  struct Stream {
    const TexturePage* page;
    uint64_t generation;
    uint32_t name;
    int rowsDone;
  };
  // Starts streams for decoded pages and sends up to the frame's budget of rows.
  void streamPages();
  // Sends `rows` more rows of the stream; true once it is complete (then it is an Upload).
  bool sendRows(Stream& s, int rows);
  // Uploads the page if it is decoded and has no texture yet; returns the texture object (0:
  // nothing to draw now). Never waits for a page still decoding or arriving.
  uint32_t textureFor(const TexturePage& page);
  void dropTextures();
  // The cache dropped every page since the last frame: their textures go, the pages are not read.
  void forgetClearedPages();
  // Deletes textures of given-back pages, oldest first: at least one, and more while the bytes
  // freed stay within `bytes`.
  void deleteDoomed(size_t bytes);
  // Deletes the textures of pages the cache gave back or loaded again.
  void dropStaleTextures();

  // GL state as last set here, so a frame sets only what changes (each call costs in a
  // browser). Unknown after init: everything is set once then.
  void useProgram(uint32_t program);
  void bindTexture(uint32_t name);
  void setBlend(BlendMode mode);
  // The vertex attributes read from quad `first` of the buffer on.
  void pointAttributesAt(size_t first);
  void forgetState();
  // Clears the frame to the colour (premultiplied, 0..1).
  void clearTo(float r, float g, float b, float a);
  // Draws with the plain program or the veiled one, at the frame's world scale.
  void useWorld(bool veiled);
  Size world_{};
  static constexpr uint32_t kUnknown = UINT32_MAX;
  uint32_t usedProgram_ = kUnknown, boundTexture_ = kUnknown;
  int blendOn_ = -1, blendFunc_ = -1;  // -1: unknown
  size_t attributesAt_ = SIZE_MAX;     // the quad the attribute pointers start at
  int viewport_[2] = {-1, -1};
  float clearColor_[4] = {-1, -1, -1, -1};
  float worldScale_[2][2] = {{-1, -1}, {-1, -1}};  // per program: the plain one, the veiled one
  float keep_ = -1, veilColor_[6] = {-1, -1, -1, -1, -1, -1};

  uint32_t program_ = 0, veiled_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, white_ = 0;
  int uWorldScale_ = -1, uSampler_ = -1;
  int vWorldScale_ = -1, vSampler_ = -1, uKeep_ = -1, uVeil_ = -1, uFlat_ = -1;  // the veiled program's
  Color4 clear_;
  bool frameBare_ = false;  // nothing drawn yet since the clear
  bool dropAfterUpload_ = true;
  size_t streamBytes_ = kStreamBytesPerFrame;
  size_t newTextureBytes_ = SIZE_MAX;
  std::vector<Upload> uploaded_;
  // Textures of pages given back, still to be deleted (a few a frame), and their bytes.
  struct Doomed {
    uint32_t name;
    size_t bytes;
  };
  std::vector<Doomed> doomed_;
  std::vector<Stream> streams_;
  std::vector<const TexturePage*> drawnThisFrame_;
  uint64_t cacheClears_ = 0;  // TextureCache::clears() when its pages were last looked at
  std::vector<uint16_t> scratch_;  // rows packed into a 16-bit format on their way up
  RendererStats stats_;
};

// World pixels a quad covers (its area), for counting blended pixels.
float quadArea(const QuadVertex q[4]);

}  // namespace stage
