#include "engine/render/gl_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/page_needs.h"
#include "engine/render/pixel_formats.h"
#include "engine/texture_cache.h"

namespace stage {
namespace {

// 16-bit indices reach 65536 vertices; longer batches go out in several calls.
constexpr size_t kQuadsPerCall = 65536 / 4 - 1;

const char* kVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aUv;
attribute vec4 aColor;
uniform vec2 uWorldScale;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  gl_Position = vec4(aPosition * uWorldScale - 1.0, 0.0, 1.0);
  vUv = aUv;
  vColor = vec4(aColor.rgb * aColor.a, aColor.a);
}
)";

// What both fragment shaders start with. Texture coordinates on a 2048-pixel page need more
// than mediump's 10 bits.
const char* kFragmentHead = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uSampler;
varying vec2 vUv;
varying vec4 vColor;
)";

const char* kFragmentShader = R"(
void main() {
  gl_FragColor = texture2D(uSampler, vUv) * vColor;
}
)";

// The same under a veil of opacity k (a fade): each colour drawn becomes what the veil would
// have made of it, (1 - k) of it plus k of the veil's colour where it covers, so the frame needs
// no full-screen blend on top. uKeep = 1 - k; uVeil: k of the veil's colour for pictures blended
// over what is under them (in proportion to their coverage), uFlat for those that replace it.
const char* kVeiledFragmentShader = R"(
uniform float uKeep;
uniform vec3 uVeil;
uniform vec3 uFlat;
void main() {
  vec4 c = texture2D(uSampler, vUv) * vColor;
  gl_FragColor = vec4(c.rgb * uKeep + uVeil * c.a + uFlat, c.a);
}
)";

// Both programs take their attributes at the same places.
constexpr GLuint kPosition = 0, kUv = 1, kColor = 2;

// head (may be empty) and body, compiled as one source.
GLuint compile(GLenum kind, const char* head, const char* body, std::string& error) {
  GLuint shader = glCreateShader(kind);
  const char* parts[] = {head, body};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLenum glFormat(PageFormat f) { return f == PageFormat::RGB565 ? GL_RGB : GL_RGBA; }
GLenum glType(PageFormat f) {
  return f == PageFormat::RGB565 ? GL_UNSIGNED_SHORT_5_6_5
         : f == PageFormat::RGBA4444 ? GL_UNSIGNED_SHORT_4_4_4_4
                                     : GL_UNSIGNED_BYTE;
}

// Rows [y, y + rows) of a page's premultiplied RGBA8 pixels in the page's own format: the same
// bytes for RGBA8, packed into `scratch` for the 16-bit ones.
const void* rowsIn(PageFormat f, const uint8_t* rgba, int width, int y, int rows, std::vector<uint16_t>& scratch) {
  if (f == PageFormat::RGBA8) return rgba;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(rows);
  scratch.resize(count);
  if (f == PageFormat::RGB565) packRgb565(rgba, scratch.data(), width, 0, y, count);
  else packRgba4444(rgba, scratch.data(), width, 0, y, count);
  return scratch.data();
}

GLuint makeTexture(int width, int height, const uint8_t* rgba, PageFormat format = PageFormat::RGBA8) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Not-power-of-two pictures need clamping and no mipmaps in GL ES 2.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, format == PageFormat::RGBA8 ? 1 : 2);
  std::vector<uint16_t> scratch;
  const void* data = rgba ? rowsIn(format, rgba, width, 0, height, scratch) : nullptr;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat(format)), width, height, 0, glFormat(format),
               glType(format), data);
  return name;
}

}  // namespace

float quadArea(const QuadVertex q[4]) {
  // Two triangles: BL, BR, TL and TL, BR, TR.
  auto tri = [](const QuadVertex& a, const QuadVertex& b, const QuadVertex& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  };
  return tri(q[0], q[1], q[2]) + tri(q[2], q[1], q[3]);
}

GLRenderer::~GLRenderer() {
  // GL objects can only go while a context is current; shutdown() is the front end's call.
  // Without it, at least leave no stale handles in the texture cache.
  for (const Upload& u : uploaded_) u.page->rendererHandle = 0;
}

namespace {
// Links the vertex shader with a fragment shader; 0 with a reason if GL refuses.
GLuint link(const char* fragmentSource, std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, "", kVertexShader, error);
  if (!vs) return 0;
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentHead, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, kPosition, "aPosition");
  glBindAttribLocation(program, kUv, "aUv");
  glBindAttribLocation(program, kColor, "aColor");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("shader program: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}
}  // namespace

bool GLRenderer::init(std::string& error) {
  shutdown();
  program_ = link(kFragmentShader, error);
  if (!program_) return false;
  veiled_ = link(kVeiledFragmentShader, error);
  if (!veiled_) {
    shutdown();
    return false;
  }
  uWorldScale_ = glGetUniformLocation(program_, "uWorldScale");
  uSampler_ = glGetUniformLocation(program_, "uSampler");
  vWorldScale_ = glGetUniformLocation(veiled_, "uWorldScale");
  vSampler_ = glGetUniformLocation(veiled_, "uSampler");
  uKeep_ = glGetUniformLocation(veiled_, "uKeep");
  uVeil_ = glGetUniformLocation(veiled_, "uVeil");
  uFlat_ = glGetUniformLocation(veiled_, "uFlat");

  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  std::vector<uint16_t> indices(kQuadsPerCall * 6);
  for (size_t q = 0; q < kQuadsPerCall; ++q) {
    // Corners come bottom-left, bottom-right, top-left, top-right: two triangles.
    auto base = static_cast<uint16_t>(q * 4);
    uint16_t* i = &indices[q * 6];
    i[0] = base;
    i[1] = static_cast<uint16_t>(base + 1);
    i[2] = static_cast<uint16_t>(base + 2);
    i[3] = static_cast<uint16_t>(base + 2);
    i[4] = static_cast<uint16_t>(base + 1);
    i[5] = static_cast<uint16_t>(base + 3);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  TextureCache::instance().setMaxTextureSide(maxSide);
  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = makeTexture(1, 1, white);
  // What no frame changes, set once: one texture unit, no depth or culling, one vertex buffer
  // with its three attributes, the one index buffer (bound above).
  forgetState();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(veiled_);
  glUniform1i(vSampler_, 0);
  glUseProgram(program_);
  glUniform1i(uSampler_, 0);
  usedProgram_ = program_;
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glEnableVertexAttribArray(kPosition);
  glEnableVertexAttribArray(kUv);
  glEnableVertexAttribArray(kColor);
  GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) {
    error = "GL error " + std::to_string(glError) + " while setting up";
    shutdown();
    return false;
  }
  return true;
}

void GLRenderer::dropTextures() {
  forgetClearedPages();
  boundTexture_ = kUnknown;  // a name deleted here may come back for another texture
  for (Stream& st : streams_) {
    glDeleteTextures(1, &st.name);
    st.page->streaming = false;
  }
  streams_.clear();
  for (const Upload& u : uploaded_) {
    GLuint name = u.page->rendererHandle;
    if (name) glDeleteTextures(1, &name);
    u.page->rendererHandle = 0;
  }
  uploaded_.clear();
  for (const Doomed& d : doomed_) glDeleteTextures(1, &d.name);
  doomed_.clear();
  stats_.textures = 0;
  stats_.textureBytes = 0;
}

void GLRenderer::forgetClearedPages() {
  uint64_t clears = TextureCache::instance().clears();
  if (clears == cacheClears_) return;
  cacheClears_ = clears;
  boundTexture_ = kUnknown;
  for (const Stream& st : streams_) glDeleteTextures(1, &st.name);
  streams_.clear();
  for (const Upload& u : uploaded_) glDeleteTextures(1, &u.name);
  uploaded_.clear();
  stats_.textures = 0;
  stats_.textureBytes = 0;
}

void GLRenderer::dropStaleTextures() {
  forgetClearedPages();
  std::erase_if(streams_, [this](Stream& st) {
    if (st.page->generation.load() == st.generation && st.page->resident() && !st.page->pixelsDropped)
      return false;
    st.page->streaming = false;
    glDeleteTextures(1, &st.name);
    boundTexture_ = kUnknown;
    return true;
  });
  std::erase_if(uploaded_, [this](const Upload& u) {
    if (u.page->generation.load() == u.generation) return false;
    // The page lets go of it at once (it may come back with new pixels); the texture itself
    // goes below.
    if (u.page->rendererHandle) doomed_.push_back({u.page->rendererHandle, u.bytes});
    u.page->rendererHandle = 0;
    return true;
  });
  // Freeing a big texture can take a software GL over 10 ms, and a new screen gives back
  // several at once: they go a few a frame.
  deleteDoomed(kDeleteBytesPerFrame);
}

void GLRenderer::deleteDoomed(size_t bytes) {
  // Oldest first, and at least one.
  size_t freed = 0, n = 0;
  if (!doomed_.empty()) boundTexture_ = kUnknown;
  while (n < doomed_.size() && (n == 0 || freed + doomed_[n].bytes <= bytes)) {
    GLuint name = doomed_[n].name;
    glDeleteTextures(1, &name);
    freed += doomed_[n].bytes;
    --stats_.textures;
    stats_.textureBytes -= doomed_[n].bytes;
    ++n;
  }
  doomed_.erase(doomed_.begin(), doomed_.begin() + static_cast<std::ptrdiff_t>(n));
}

void GLRenderer::shutdown() {
  dropTextures();
  forgetState();
  if (white_) glDeleteTextures(1, &white_);
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  if (program_) glDeleteProgram(program_);
  if (veiled_) glDeleteProgram(veiled_);
  white_ = vertexBuffer_ = indexBuffer_ = program_ = veiled_ = 0;
}

bool GLRenderer::sendRows(Stream& st, int rows) {
  const TexturePage& page = *st.page;
  rows = std::min(rows, page.height - st.rowsDone);
  if (rows > 0) {
    glBindTexture(GL_TEXTURE_2D, st.name);
    boundTexture_ = st.name;
    glPixelStorei(GL_UNPACK_ALIGNMENT, page.format == PageFormat::RGBA8 ? 1 : 2);
    const void* data = rowsIn(page.format,
                              &page.pixels[static_cast<size_t>(st.rowsDone) * static_cast<size_t>(page.width) * 4],
                              page.width, st.rowsDone, rows, scratch_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, st.rowsDone, page.width, rows, glFormat(page.format), glType(page.format),
                    data);
    st.rowsDone += rows;
  }
  if (st.rowsDone < page.height) return false;
  page.streaming = false;
  page.rendererHandle = st.name;
  size_t bytes = page.gpuBytes();
  uploaded_.push_back({&page, st.generation, bytes, st.name});
  ++stats_.textures;
  stats_.textureBytes += bytes;
  stats_.uploadedBytes += bytes;
  if (dropAfterUpload_) TextureCache::instance().dropPixels(&page);
  return true;
}

void GLRenderer::streamPages() {
  // Making a texture touches every byte of it as sending rows does (a software GL clears it
  // first): both come out of the frame's one allowance. The frame's first new texture is made
  // whatever its size, or a page bigger than the allowance would never begin.
  size_t making = newTextureBytes_;
  size_t budget = streamBytes_;
  bool madeOne = false;
  // Every page decoded and not up yet, the 1x stand-ins as much as the others.
  for (const TexturePage* p : pagesStillNeeded(nullptr, true).uploading) {
    if (p->streaming || p->pixels.empty()) continue;
    size_t bytes = p->gpuBytes();
    if (bytes > making) continue;  // a later frame makes it, or the one that needs it
    if (madeOne && bytes > budget) continue;  // the next frame
    making -= bytes;
    budget = bytes >= budget ? 0 : budget - bytes;
    madeOne = true;
    // Old textures go before new ones come, so that spreading them never adds to the most
    // texture memory alive.
    deleteDoomed(SIZE_MAX);
    streams_.push_back({p, p->generation.load(), makeTexture(p->width, p->height, nullptr, p->format), 0});
    boundTexture_ = streams_.back().name;
    p->streaming = true;
  }
  std::erase_if(streams_, [this, &budget](Stream& st) {
    if (budget == 0) return false;
    size_t row = static_cast<size_t>(st.page->width) * static_cast<size_t>(bytesPerPixel(st.page->format));
    int rows = static_cast<int>(std::max<size_t>(1, budget / row));
    int before = st.rowsDone;
    bool done = sendRows(st, rows);
    size_t sent = static_cast<size_t>(st.rowsDone - before) * row;
    budget = sent >= budget ? 0 : budget - sent;
    return done;
  });
}

PageNeeds GLRenderer::stillNeeds(const DrawList& list) const { return pagesStillNeeded(&list, true); }

PageNeeds GLRenderer::stillNeeds() const { return pagesStillNeeded(nullptr, true); }

uint32_t GLRenderer::textureFor(const TexturePage& page) {
  if (page.rendererHandle) return page.rendererHandle;
  auto streaming = std::find_if(streams_.begin(), streams_.end(),
                                [&page](const Stream& st) { return st.page == &page; });
  if (streaming != streams_.end()) {
    // Needed now: the rest of its rows at once.
    Stream st = *streaming;
    streams_.erase(streaming);
    sendRows(st, page.height);
    return page.rendererHandle;
  }
  // A frame never waits for a page: one on its way (or, without decoding threads, still to be
  // decoded between frames) is left out, and the front end's RedrawCheck draws again once it is
  // in. A failed one is asked about only so that its error is said, once.
  TextureCache& cache = TextureCache::instance();
  PageStatus status = cache.status(&page);
  if (status != PageStatus::Decoded && status != PageStatus::Failed) return 0;
  const std::vector<uint8_t>& pixels = cache.pixels(&page);
  if (pixels.empty()) return 0;
  deleteDoomed(SIZE_MAX);
  page.rendererHandle = makeTexture(page.width, page.height, pixels.data(), page.format);
  boundTexture_ = page.rendererHandle;
  size_t bytes = page.gpuBytes();
  uploaded_.push_back({&page, page.generation.load(), bytes, page.rendererHandle});
  ++stats_.textures;
  stats_.textureBytes += bytes;
  stats_.uploadedBytes += bytes;
  if (dropAfterUpload_) cache.dropPixels(&page);
  return page.rendererHandle;
}

void GLRenderer::forgetState() {
  usedProgram_ = boundTexture_ = kUnknown;
  blendOn_ = blendFunc_ = -1;
  attributesAt_ = SIZE_MAX;
  viewport_[0] = viewport_[1] = -1;
  std::fill(std::begin(clearColor_), std::end(clearColor_), -1.0f);
  for (auto& w : worldScale_) w[0] = w[1] = -1;
  keep_ = -1;
  std::fill(std::begin(veilColor_), std::end(veilColor_), -1.0f);
}

void GLRenderer::useProgram(uint32_t program) {
  if (usedProgram_ == program) return;
  glUseProgram(program);
  usedProgram_ = program;
}

void GLRenderer::bindTexture(uint32_t name) {
  if (boundTexture_ == name) return;
  glBindTexture(GL_TEXTURE_2D, name);
  boundTexture_ = name;
}

void GLRenderer::setBlend(BlendMode mode) {
  // Premultiplied colours: "over" is ONE, ONE_MINUS_SRC_ALPHA; additive light adds.
  int on = mode == BlendMode::Opaque ? 0 : 1;
  if (on != blendOn_) {
    if (on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    blendOn_ = on;
  }
  int func = mode == BlendMode::Additive ? 1 : 0;
  if (on && func != blendFunc_) {
    if (func) glBlendFunc(GL_ONE, GL_ONE);
    else glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blendFunc_ = func;
  }
}

void GLRenderer::pointAttributesAt(size_t first) {
  if (attributesAt_ == first) return;
  auto at = [first](size_t offset) {
    return reinterpret_cast<const void*>(first * 4 * sizeof(QuadVertex) + offset);
  };
  glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), at(offsetof(QuadVertex, x)));
  glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), at(offsetof(QuadVertex, u)));
  glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), at(offsetof(QuadVertex, color)));
  attributesAt_ = first;
}

void GLRenderer::tend() {
  if (!program_) return;
  dropStaleTextures();
  streamPages();
}

void GLRenderer::beginFrame(Size world, int viewportWidth, int viewportHeight, Color4 clear) {
  stats_.drawCalls = stats_.quads = stats_.textureSwitches = stats_.frameTextureBytes = 0;
  stats_.blendedPixels = 0;
  drawnThisFrame_.clear();
  tend();
  if (viewport_[0] != viewportWidth || viewport_[1] != viewportHeight) {
    glViewport(0, 0, viewportWidth, viewportHeight);
    viewport_[0] = viewportWidth;
    viewport_[1] = viewportHeight;
  }
  // Nothing draws with depth or stencil: only the colour needs clearing.
  clearTo(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
  clear_ = clear;
  frameBare_ = true;
  if (!program_) return;
  // Each program keeps its own uniforms: the world's scale goes to the one that draws next
  // when it changed (draw()).
  world_ = world;
}

void GLRenderer::clearTo(float r, float g, float b, float a) {
  if (clearColor_[0] != r || clearColor_[1] != g || clearColor_[2] != b || clearColor_[3] != a) {
    glClearColor(r, g, b, a);
    clearColor_[0] = r;
    clearColor_[1] = g;
    clearColor_[2] = b;
    clearColor_[3] = a;
  }
  glClear(GL_COLOR_BUFFER_BIT);
}

void GLRenderer::useWorld(bool veiled) {
  float sx = world_.width > 0 ? 2.0f / world_.width : 0.0f, sy = world_.height > 0 ? 2.0f / world_.height : 0.0f;
  float* set = worldScale_[veiled ? 1 : 0];
  useProgram(veiled ? veiled_ : program_);
  if (set[0] == sx && set[1] == sy) return;
  glUniform2f(veiled ? vWorldScale_ : uWorldScale_, sx, sy);
  set[0] = sx;
  set[1] = sy;
}

void GLRenderer::draw(const DrawList& list) {
  if (!program_ || list.batches().empty()) return;
  forgetClearedPages();
  // A veil over a list drawn first on an opaque clear: rather than blend the whole screen once
  // more (on a software GL as much fill as the screen itself), what it covers is drawn darkened
  // (kVeiledFragmentShader), the same picture up to 8-bit rounding; fully opaque, it is only
  // its colour. Added light is left out of that: where it saturates, darkening it first is not
  // the same as darkening the white it made, so such a list keeps the veil's quad.
  const DrawList::Veil* veil = frameBare_ && clear_.a == 255 ? list.veil() : nullptr;
  if (veil && veil->color.a < 255 &&
      std::any_of(list.batches().begin(), list.batches().end(),
                  [](const DrawBatch& b) { return b.blend == BlendMode::Additive; }))
    veil = nullptr;
  frameBare_ = false;
  size_t shown = list.quadCount();
  float k = 0;
  Color4 over{};
  if (veil) {
    over = veil->color;
    k = over.a / 255.0f;
    auto mix = [k](uint8_t under, uint8_t top) { return under / 255.0f * (1 - k) + top / 255.0f * k; };
    if (over.a == 255 || over.r != clear_.r || over.g != clear_.g || over.b != clear_.b)
      clearTo(mix(clear_.r, over.r), mix(clear_.g, over.g), mix(clear_.b, over.b), 1.0f);
    if (over.a == 255) return;
    shown = veil->quad;
  }
  useWorld(veil != nullptr);
  if (veil && keep_ != 1 - k) {
    glUniform1f(uKeep_, 1 - k);
    keep_ = 1 - k;
  }
  const std::vector<QuadVertex>& vertices = list.vertices();
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shown * 4 * sizeof(QuadVertex)), vertices.data(),
               GL_STREAM_DRAW);

  GLuint previous = 0;
  for (const DrawBatch& b : list.batches()) {
    if (b.firstQuad >= shown) break;
    uint32_t count = std::min<uint32_t>(b.quadCount, static_cast<uint32_t>(shown - b.firstQuad));
    GLuint texture = white_;
    if (b.page) {
      texture = textureFor(*b.page);
      if (!texture) continue;
      if (std::find(drawnThisFrame_.begin(), drawnThisFrame_.end(), b.page) == drawnThisFrame_.end()) {
        drawnThisFrame_.push_back(b.page);
        stats_.frameTextureBytes += b.page->gpuBytes();
      }
    }
    if (texture != previous) {
      if (previous) ++stats_.textureSwitches;
      previous = texture;
    }
    bindTexture(texture);
    setBlend(b.blend);
    if (veil) {
      // What lies under a picture blended over is already veiled: the veil's colour comes in
      // for the part the picture covers. A picture that replaces what is under it brings all
      // of it.
      float r = over.r / 255.0f * k, g = over.g / 255.0f * k, bl = over.b / 255.0f * k;
      bool opaque = b.blend == BlendMode::Opaque;
      const float want[6] = {opaque ? 0 : r, opaque ? 0 : g, opaque ? 0 : bl, opaque ? r : 0, opaque ? g : 0, opaque ? bl : 0};
      if (!std::equal(want, want + 3, veilColor_)) glUniform3f(uVeil_, want[0], want[1], want[2]);
      if (!std::equal(want + 3, want + 6, veilColor_ + 3)) glUniform3f(uFlat_, want[3], want[4], want[5]);
      std::copy(want, want + 6, veilColor_);
    }
    if (b.blend != BlendMode::Opaque)
      for (uint32_t q = b.firstQuad; q < b.firstQuad + count; ++q)
        stats_.blendedPixels += static_cast<size_t>(quadArea(&vertices[static_cast<size_t>(q) * 4]));
    for (uint32_t done = 0; done < count;) {
      auto n = static_cast<uint32_t>(std::min<size_t>(kQuadsPerCall, count - done));
      // The attributes stay pointed at the buffer's start while the indices reach: a batch is
      // then only an offset into the index buffer.
      size_t first = b.firstQuad + done;
      if (attributesAt_ == SIZE_MAX || first < attributesAt_ || first + n - attributesAt_ > kQuadsPerCall)
        pointAttributesAt(first + n <= kQuadsPerCall ? 0 : first);
      auto offset = reinterpret_cast<const void*>((first - attributesAt_) * 6 * sizeof(uint16_t));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, offset);
      ++stats_.drawCalls;
      stats_.quads += n;
      done += n;
    }
  }
}

void GLRenderer::readPixels(int width, int height, std::vector<uint8_t>& rgba) {
  size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  rgba.resize(bottomUp.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * row],
                &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace stage
