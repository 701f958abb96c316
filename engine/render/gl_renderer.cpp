#include "engine/render/gl_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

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
uniform vec4 uUvTransform;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  gl_Position = vec4(aPosition * uWorldScale - 1.0, 0.0, 1.0);
  vUv = aUv * uUvTransform.xy + uUvTransform.zw;
  vColor = vec4(aColor.rgb * aColor.a, aColor.a);
}
)";

// Texture coordinates of a 4096-pixel picture need more than mediump's 10 bits.
const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D uSampler;
varying vec2 vUv;
varying vec4 vColor;
void main() {
  gl_FragColor = texture2D(uSampler, vUv) * vColor;
}
)";

GLuint compile(GLenum kind, const char* source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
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

GLuint makeTexture(int width, int height, const uint8_t* rgba) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Not-power-of-two pictures need clamping and no mipmaps in GL ES 2.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return name;
}

bool standardUvs(const QuadVertex q[4]) {
  return q[0].u == 0 && q[0].v == 1 && q[1].u == 1 && q[1].v == 1 && q[2].u == 0 &&
         q[2].v == 0 && q[3].u == 1 && q[3].v == 0;
}

}  // namespace

TextureLayout textureLayout(const Texture& t, bool trimmed) {
  if (!trimmed) return {t.width, t.height, t.trimX, t.trimY};
  TextureLayout l;
  // A transparent rim only where the picture goes on beyond the rectangle: there the full
  // picture would have filtered towards transparent, at the picture's own edge it clamps.
  int right = t.trimX + t.trimWidth < t.width ? 1 : 0;
  int bottom = t.trimY + t.trimHeight < t.height ? 1 : 0;
  l.left = t.trimX > 0 ? 1 : 0;
  l.top = t.trimY > 0 ? 1 : 0;
  l.width = t.trimWidth + l.left + right;
  l.height = t.trimHeight + l.top + bottom;
  return l;
}

void widenToFullPicture(const Texture& t, const QuadVertex in[4], QuadVertex out[4]) {
  std::copy(in, in + 4, out);
  if (t.trimWidth <= 0 || t.trimHeight <= 0 || !standardUvs(in)) return;
  // Positions are affine in (u, v): P = TL + u (TR - TL) + v (BL - TL).
  Vec2 tl{in[2].x, in[2].y}, du = Vec2{in[3].x, in[3].y} - tl, dv = Vec2{in[0].x, in[0].y} - tl;
  float u0 = -static_cast<float>(t.trimX) / static_cast<float>(t.trimWidth);
  float u1 = static_cast<float>(t.width - t.trimX) / static_cast<float>(t.trimWidth);
  float v0 = -static_cast<float>(t.trimY) / static_cast<float>(t.trimHeight);
  float v1 = static_cast<float>(t.height - t.trimY) / static_cast<float>(t.trimHeight);
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v1, v1, v0, v0};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = tl + du * us[i] + dv * vs[i];
    out[i].x = p.x;
    out[i].y = p.y;
    out[i].u = us[i];
    out[i].v = vs[i];
  }
}

GLRenderer::~GLRenderer() {
  // GL objects can only go while a context is current; shutdown() is the front end's call.
  // Without it, at least leave no stale handles in the texture cache.
  for (const Texture* t : uploaded_) t->rendererHandle = 0;
}

bool GLRenderer::init(std::string& error) {
  shutdown();
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
  if (!vs) return false;
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program_, sizeof log, nullptr, log);
    error = std::string("shader program: ") + log;
    glDeleteProgram(program_);
    program_ = 0;
    return false;
  }
  aPosition_ = glGetAttribLocation(program_, "aPosition");
  aUv_ = glGetAttribLocation(program_, "aUv");
  aColor_ = glGetAttribLocation(program_, "aColor");
  uWorldScale_ = glGetUniformLocation(program_, "uWorldScale");
  uUvTransform_ = glGetUniformLocation(program_, "uUvTransform");
  uSampler_ = glGetUniformLocation(program_, "uSampler");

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
  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = makeTexture(1, 1, white);
  GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) {
    error = "GL error " + std::to_string(glError) + " while setting up";
    shutdown();
    return false;
  }
  return true;
}

void GLRenderer::dropTextures() {
  for (const Texture* t : uploaded_) {
    GLuint name = t->rendererHandle;
    if (name) glDeleteTextures(1, &name);
    t->rendererHandle = 0;
  }
  uploaded_.clear();
  stats_.textures = 0;
  stats_.textureBytes = 0;
}

void GLRenderer::shutdown() {
  dropTextures();
  if (white_) glDeleteTextures(1, &white_);
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
  if (program_) glDeleteProgram(program_);
  white_ = vertexBuffer_ = indexBuffer_ = program_ = 0;
}

void GLRenderer::setTrimming(bool on) {
  if (on == trimming_) return;
  if (program_) dropTextures();
  trimming_ = on;
}

uint32_t GLRenderer::textureFor(const Texture& t) {
  if (t.rendererHandle) return t.rendererHandle;
  if (!t.valid() || t.trimWidth <= 0 || t.trimHeight <= 0) return 0;
  TextureLayout l = textureLayout(t, trimming_);
  std::vector<uint8_t> pixels(static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 4);
  // The trimmed rectangle's rows go inside a zeroed (transparent) rim when trimming, or at
  // their own place in a zeroed whole picture when not: outside it every pixel is transparent.
  int dstX = trimming_ ? l.left : t.trimX, dstY = trimming_ ? l.top : t.trimY;
  for (int y = 0; y < t.trimHeight; ++y) {
    uint8_t* dst = &pixels[(static_cast<size_t>(dstY + y) * static_cast<size_t>(l.width) +
                            static_cast<size_t>(dstX)) * 4];
    std::memcpy(dst, t.pixelAt(t.trimX, t.trimY + y), static_cast<size_t>(t.trimWidth) * 4);
  }
  t.rendererHandle = makeTexture(l.width, l.height, pixels.data());
  uploaded_.push_back(&t);
  ++stats_.textures;
  stats_.textureBytes += pixels.size();
  return t.rendererHandle;
}

void GLRenderer::beginFrame(Size world, int viewportWidth, int viewportHeight, Color4 clear) {
  stats_.drawCalls = stats_.quads = stats_.textureSwitches = stats_.frameTextureBytes = 0;
  drawnThisFrame_.clear();
  glViewport(0, 0, viewportWidth, viewportHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (!program_) return;
  glUseProgram(program_);
  glUniform2f(uWorldScale_, world.width > 0 ? 2.0f / world.width : 0.0f,
              world.height > 0 ? 2.0f / world.height : 0.0f);
  glUniform1i(uSampler_, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_BLEND);
}

void GLRenderer::draw(const DrawList& list) {
  if (!program_ || list.batches().empty()) return;
  const std::vector<QuadVertex>* vertices = &list.vertices();
  if (!trimming_) {
    widened_ = list.vertices();
    for (const DrawBatch& b : list.batches()) {
      if (!b.texture) continue;
      for (uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q)
        widenToFullPicture(*b.texture, &list.vertices()[q * 4], &widened_[q * 4]);
    }
    vertices = &widened_;
  }
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices->size() * sizeof(QuadVertex)),
               vertices->data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glEnableVertexAttribArray(static_cast<GLuint>(aPosition_));
  glEnableVertexAttribArray(static_cast<GLuint>(aUv_));
  glEnableVertexAttribArray(static_cast<GLuint>(aColor_));

  GLuint bound = 0;
  int blend = -1;
  for (const DrawBatch& b : list.batches()) {
    GLuint texture = white_;
    float uv[4] = {1, 1, 0, 0};
    if (b.texture) {
      texture = textureFor(*b.texture);
      if (!texture) continue;
      TextureLayout l = textureLayout(*b.texture, trimming_);
      if (std::find(drawnThisFrame_.begin(), drawnThisFrame_.end(), b.texture) ==
          drawnThisFrame_.end()) {
        drawnThisFrame_.push_back(b.texture);
        stats_.frameTextureBytes += static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 4;
      }
      float w = static_cast<float>(l.width), h = static_cast<float>(l.height);
      uv[0] = static_cast<float>(b.texture->trimWidth) / w;
      uv[1] = static_cast<float>(b.texture->trimHeight) / h;
      uv[2] = static_cast<float>(l.left) / w;
      uv[3] = static_cast<float>(l.top) / h;
    }
    if (texture != bound) {
      if (bound) ++stats_.textureSwitches;
      glBindTexture(GL_TEXTURE_2D, texture);
      bound = texture;
    }
    if (static_cast<int>(b.blend) != blend) {
      blend = static_cast<int>(b.blend);
      // Premultiplied colours: "over" is ONE, ONE_MINUS_SRC_ALPHA; additive light adds.
      if (b.blend == BlendMode::Additive) glBlendFunc(GL_ONE, GL_ONE);
      else glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glUniform4f(uUvTransform_, uv[0], uv[1], uv[2], uv[3]);
    for (uint32_t done = 0; done < b.quadCount;) {
      auto n = static_cast<uint32_t>(std::min<size_t>(kQuadsPerCall, b.quadCount - done));
      size_t first = static_cast<size_t>(b.firstQuad + done) * 4 * sizeof(QuadVertex);
      auto at = [first](size_t offset) {
        return reinterpret_cast<const void*>(first + offset);
      };
      glVertexAttribPointer(static_cast<GLuint>(aPosition_), 2, GL_FLOAT, GL_FALSE,
                            sizeof(QuadVertex), at(offsetof(QuadVertex, x)));
      glVertexAttribPointer(static_cast<GLuint>(aUv_), 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                            at(offsetof(QuadVertex, u)));
      glVertexAttribPointer(static_cast<GLuint>(aColor_), 4, GL_UNSIGNED_BYTE, GL_TRUE,
                            sizeof(QuadVertex), at(offsetof(QuadVertex, color)));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr);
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
