// The GL renderer drawing into a real (virtual) display: what a fade's veil makes of the
// pictures under it, against the colours worked out here by hand; how a decoded page goes up,
// and that a page still coming is left out of a frame rather than waited for.
//
// The test starts this same program again inside xvfb-run, which then draws into a small
// hidden window and reads the pixels back.
#include <gtest/gtest.h>

#ifdef SALON_DESKTOP_BIN

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/redraw.h"
#include "engine/render/gl_renderer.h"
#include "engine/texture_cache.h"

namespace {

constexpr int kSide = 64;
constexpr const char* kChildFlag = "SALON_RENDERER_TEST_CHILD";

// A quad of a solid colour over [x0, x1) x [y0, y1) of the world.
void solid(stage::DrawList& list, stage::BlendMode blend, stage::Color4 c, float x0, float y0, float x1, float y1) {
  stage::QuadVertex q[4] = {{x0, y0, 0, 1, c}, {x1, y0, 1, 1, c}, {x0, y1, 0, 0, c}, {x1, y1, 1, 0, c}};
  list.addQuad(nullptr, nullptr, blend, q);
}

// One channel of a colour composited in premultiplied floats, as the framebuffer would.
struct Layer {
  stage::BlendMode blend;
  stage::Color4 c;
};
std::array<double, 3> composite(const std::vector<Layer>& layers) {
  std::array<double, 3> s{0, 0, 0};  // the black clear
  for (const Layer& l : layers) {
    double a = l.c.a / 255.0;
    double src[3] = {l.c.r / 255.0 * a, l.c.g / 255.0 * a, l.c.b / 255.0 * a};
    for (int i = 0; i < 3; ++i) {
      if (l.blend == stage::BlendMode::Opaque) s[i] = src[i];
      else if (l.blend == stage::BlendMode::Additive) s[i] = std::min(1.0, s[i] + src[i]);
      else s[i] = src[i] + s[i] * (1 - a);
    }
  }
  return s;
}

class Window {
 public:
  bool open(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(error);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window_ = SDL_CreateWindow("renderer test", 0, 0, kSide, kSide, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) return fail(error);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail(error);
    return SDL_GL_MakeCurrent(window_, context_) == 0 || fail(error);
  }
  ~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

 private:
  static bool fail(std::string& error) {
    error = SDL_GetError();
    return false;
  }
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

// A decoded page goes up a budget of rows a frame, its texture made only in a frame that may
// make one that big, and making it takes that frame's budget; until it is all up the renderer
// says uploads are pending.
void checkStreaming(stage::GLRenderer& renderer) {
  stage::TextureCache& cache = stage::TextureCache::instance();
  cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
  cache.setSource(stage::PictureSource::Pages);
  cache.chooseSet(500);
  stage::PictureRef picture(cache.get("CloseNormal.png"));
  ASSERT_TRUE(picture && picture->page);
  cache.finishLoading();
  const stage::TexturePage& page = *picture->page;
  ASSERT_TRUE(page.resident());
  const size_t bytes = page.gpuBytes(), row = bytes / static_cast<size_t>(page.height);
  const uint64_t before = renderer.stats().uploadedBytes;

  renderer.setNewTextureBytesPerFrame(bytes - 1);
  renderer.beginFrame({kSide, kSide}, kSide, kSide);
  EXPECT_EQ(page.rendererHandle, 0u);
  EXPECT_FALSE(renderer.stillNeeds().uploading.empty()) << "decoded, and not even begun";

  renderer.setNewTextureBytesPerFrame(SIZE_MAX);
  const int rowsPerFrame = std::max(1, page.height / 3);
  renderer.setStreamBytesPerFrame(row * static_cast<size_t>(rowsPerFrame));
  int frames = 0;
  while (!renderer.stillNeeds().uploading.empty() && frames < 100) {
    renderer.beginFrame({kSide, kSide}, kSide, kSide);
    ++frames;
  }
  EXPECT_EQ(frames, 1 + (page.height + rowsPerFrame - 1) / rowsPerFrame)
      << "the frame that makes it sends nothing, then a third of its rows a frame";
  EXPECT_NE(page.rendererHandle, 0u);
  EXPECT_EQ(renderer.stats().uploadedBytes - before, bytes);

  // A budget with room for the making and all the rows does both in one frame.
  picture = stage::PictureRef();
  cache.setTextureBudget(0);
  cache.collect();  // gives the page back: it comes again with new pixels
  renderer.beginFrame({kSide, kSide}, kSide, kSide);
  cache.setTextureBudget(SIZE_MAX);
  stage::PictureRef again(cache.get("CloseNormal.png"));
  ASSERT_TRUE(again && again->page);
  EXPECT_EQ(again->page->rendererHandle, 0u) << "let go with the page";
  cache.finishLoading();
  ASSERT_TRUE(again->page->resident());
  renderer.setStreamBytesPerFrame(2 * again->page->gpuBytes());
  renderer.beginFrame({kSide, kSide}, kSide, kSide);
  EXPECT_TRUE(renderer.stillNeeds().uploading.empty()) << "made and sent in one frame";
  EXPECT_NE(again->page->rendererHandle, 0u);
  renderer.setStreamBytesPerFrame(stage::kStreamBytesPerFrame);
  cache.setTextureBudget(cache.density() == 2 ? stage::kTextureBudget2x : stage::kTextureBudget1x);
}

// A list drawn while its page is still on its way draws at once without it, decoding nothing
// and waiting for nothing; the frame asks to be drawn again once the page is in, and that one
// shows it.
void checkNeverWaitsForAPage(stage::GLRenderer& renderer) {
  stage::TextureCache& cache = stage::TextureCache::instance();
  struct Case {
    const char* what;
    unsigned threads;
  } cases[] = {
      {"queued for a decoding thread that has not got to it", 1},
      {"without threads, to be decoded between frames", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The decoding thread is held until the first frame is drawn.
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    cache.setLoaderThreadStart([&] {
      std::unique_lock<std::mutex> l(m);
      cv.wait(l, [&] { return go; });
    });
    cache.setLoaderThreads(c.threads);
    cache.setAssetsRoot(SALON_TEST_ASSETS_DIR);
    cache.setSource(stage::PictureSource::Pages);
    cache.chooseSet(500);
    stage::PictureRef picture(cache.get("CloseNormal.png"));
    ASSERT_TRUE(picture && picture->page);
    const stage::TexturePage& page = *picture->page;
    stage::Texture::PageCoords uv = picture->pageCoords();
    const stage::Color4 white{255, 255, 255, 255};
    const float side = kSide;
    stage::QuadVertex q[4] = {{0, 0, uv.u0, uv.v1, white},
                              {side, 0, uv.u1, uv.v1, white},
                              {0, side, uv.u0, uv.v0, white},
                              {side, side, uv.u1, uv.v0, white}};
    stage::DrawList list;
    list.addQuad(picture.get(), &page, stage::BlendMode::Normal, q);
    EXPECT_TRUE(renderer.stillNeeds(list).wouldWait());

    stage::RedrawCheck redraw;
    renderer.beginFrame({side, side}, kSide, kSide);
    renderer.draw(list);
    redraw.drawn({&list}, {side, side}, kSide, kSide);
    EXPECT_EQ(renderer.stats().drawCalls, 0u) << "the batch is left out";
    EXPECT_FALSE(page.resident()) << "the frame decoded nothing";
    EXPECT_EQ(page.rendererHandle, 0u);
    std::vector<uint8_t> shown;
    stage::GLRenderer::readPixels(kSide, kSide, shown);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), kSide * kSide * 3) << "only the black clear";

    {
      std::lock_guard<std::mutex> l(m);
      go = true;
    }
    cv.notify_all();
    if (c.threads) cache.finishLoading();
    else EXPECT_TRUE(cache.decodeNext());
    ASSERT_TRUE(page.resident());
    EXPECT_TRUE(redraw.needed({&list}, {side, side}, kSide, kSide)) << "what was left out is in";
    renderer.beginFrame({side, side}, kSide, kSide);
    renderer.draw(list);
    redraw.drawn({&list}, {side, side}, kSide, kSide);
    EXPECT_EQ(renderer.stats().drawCalls, 1u);
    EXPECT_NE(page.rendererHandle, 0u);
    stage::GLRenderer::readPixels(kSide, kSide, shown);
    EXPECT_LT(std::count(shown.begin(), shown.end(), 0), kSide * kSide * 3) << "the picture shows";
    EXPECT_FALSE(redraw.needed({&list}, {side, side}, kSide, kSide)) << "and nothing is missing any more";

    // The renderer lets go of its textures before the cache frees the pages they came from.
    renderer.shutdown();
    picture = stage::PictureRef();
    cache.setLoaderThreadStart(nullptr);
    cache.setLoaderThreads(static_cast<unsigned>(-1));
    cache.clear();
    std::string error;
    ASSERT_TRUE(renderer.init(error)) << error;
  }
}

// What the child checks, in the display of its own.
void checkVeils(stage::GLRenderer& renderer) {
  const float side = kSide;
  const stage::Color4 back{200, 120, 40, 255}, glass{30, 200, 90, 128}, light{200, 200, 200, 255};
  using stage::BlendMode;

  struct Case {
    const char* what;
    stage::Color4 veil;
    bool additive;        // light added over the right half, saturating
    bool drawnFirst;      // the list is the frame's first
    bool veilQuadDrawn;   // the veil is blended as a quad over everything
  } cases[] = {
      {"a fade through black, a quarter in", {0, 0, 0, 64}, false, true, false},
      {"a fade through black, nearly dark", {0, 0, 0, 250}, false, true, false},
      {"a fade through pink", {247, 168, 196, 140}, false, true, false},
      {"at its darkest only the colour shows", {247, 168, 196, 255}, false, true, false},
      {"saturating light keeps the quad", {0, 0, 0, 128}, true, true, true},
      {"over something drawn before it keeps the quad", {0, 0, 0, 128}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stage::DrawList before, list;
    std::vector<Layer> left, right;
    // The background comes with the list, or in a list drawn before it.
    solid(c.drawnFirst ? list : before, BlendMode::Opaque, back, 0, 0, side, side);
    solid(list, BlendMode::Normal, glass, 0, 0, side / 2, side);
    left = {{BlendMode::Opaque, back}, {BlendMode::Normal, glass}};
    right = {{BlendMode::Opaque, back}};
    if (c.additive) {
      solid(list, BlendMode::Additive, light, side / 2, 0, side, side);
      right.push_back({BlendMode::Additive, light});
    }
    list.addVeil(c.veil, {side, side});
    ASSERT_NE(list.veil(), nullptr);
    renderer.beginFrame({side, side}, kSide, kSide);
    renderer.draw(before);
    renderer.draw(list);
    std::vector<uint8_t> shown;
    stage::GLRenderer::readPixels(kSide, kSide, shown);
    size_t blended = static_cast<size_t>(side * side / 2) + (c.additive ? static_cast<size_t>(side * side / 2) : 0);
    if (c.veil.a == 255) {
      EXPECT_EQ(renderer.stats().drawCalls, 0u) << "nothing under an opaque veil is drawn";
    } else {
      EXPECT_EQ(renderer.stats().blendedPixels, blended + (c.veilQuadDrawn ? kSide * kSide : 0))
          << "the veil's quad is blended only where darkening cannot stand for it";
    }
    double k = c.veil.a / 255.0;
    const double veil[3] = {c.veil.r / 255.0, c.veil.g / 255.0, c.veil.b / 255.0};
    for (int half = 0; half < 2; ++half) {
      std::array<double, 3> s = composite(half == 0 ? left : right);
      // A pixel in the middle of the half, rows from the top.
      size_t at = (static_cast<size_t>(kSide / 2) * kSide + static_cast<size_t>(half * kSide / 2 + kSide / 4)) * 4;
      for (int i = 0; i < 3; ++i) {
        double want = (s[i] * (1 - k) + veil[i] * k) * 255;
        EXPECT_NEAR(shown[at + static_cast<size_t>(i)], want, 2.0)
            << (half == 0 ? "left" : "right") << " half, channel " << i;
      }
    }
  }
}

// The renderer keeps the GL state it set from frame to frame and sets only what changes: frames
// one after another in every order of blend, veil and world still draw what each asks for.
void checkStateAcrossFrames(stage::GLRenderer& renderer) {
  using stage::BlendMode;
  const float side = kSide;
  const stage::Color4 back{200, 120, 40, 255}, glass{30, 200, 90, 128}, light{40, 60, 200, 255}, none{0, 0, 0, 0};
  struct Frame {
    const char* what;
    std::vector<Layer> layers;  // each over the whole world
    float world;                // its side; the layers cover [0, side) of it
    stage::Color4 veil;         // a = 0: none
  } frames[] = {
      {"light added over a background", {{BlendMode::Opaque, back}, {BlendMode::Additive, light}}, side, none},
      {"glass over it, blended, not added", {{BlendMode::Opaque, back}, {BlendMode::Normal, glass}}, side, none},
      {"a veil", {{BlendMode::Opaque, back}, {BlendMode::Normal, glass}}, side, {0, 0, 0, 128}},
      {"a darker veil", {{BlendMode::Opaque, back}, {BlendMode::Normal, glass}}, side, {0, 0, 0, 200}},
      {"no veil again", {{BlendMode::Normal, glass}}, side, none},
      {"a world twice as big: a quarter covered", {{BlendMode::Opaque, back}}, 2 * side, none},
      {"the first world again", {{BlendMode::Opaque, light}, {BlendMode::Additive, back}}, side, none},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    stage::DrawList list;
    for (const Layer& l : f.layers) solid(list, l.blend, l.c, 0, 0, side, side);
    if (f.veil.a) list.addVeil(f.veil, {f.world, f.world});
    renderer.beginFrame({f.world, f.world}, kSide, kSide);
    renderer.draw(list);
    std::vector<uint8_t> shown;
    stage::GLRenderer::readPixels(kSide, kSide, shown);
    std::array<double, 3> s = composite(f.layers);
    double k = f.veil.a / 255.0;
    // Rows from the top: the bottom-left quarter is what the layers cover in the big world.
    size_t inside = (static_cast<size_t>(kSide * 7 / 8) * kSide + kSide / 8) * 4;
    size_t outside = (static_cast<size_t>(kSide / 8) * kSide + kSide * 7 / 8) * 4;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(shown[inside + static_cast<size_t>(i)], s[i] * (1 - k) * 255, 2.0) << "channel " << i;
      if (f.world > side) {
        EXPECT_EQ(shown[outside + static_cast<size_t>(i)], 0) << "beyond the quad, channel " << i;
      }
    }
  }
  // A batch longer than 16-bit indices reach goes out in several calls, its attributes pointed
  // further on; the next frame's short list starts from the buffer's start again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "a batch of 20000 quads" : "a short one after it");
    stage::DrawList list;
    if (round == 0)
      for (int q = 0; q < 20000; ++q) solid(list, BlendMode::Normal, back, 0, 0, 0, 0);  // covers nothing
    solid(list, BlendMode::Normal, light, 0, 0, side, side);
    renderer.beginFrame({side, side}, kSide, kSide);
    renderer.draw(list);
    EXPECT_EQ(renderer.stats().drawCalls, round == 0 ? 2u : 1u);
    std::vector<uint8_t> shown;
    stage::GLRenderer::readPixels(kSide, kSide, shown);
    size_t middle = (static_cast<size_t>(kSide / 2) * kSide + kSide / 2) * 4;
    EXPECT_EQ(shown[middle], light.r);
    EXPECT_EQ(shown[middle + 2], light.b);
  }
}

void checkInDisplay() {
  Window window;
  std::string error;
  ASSERT_TRUE(window.open(error)) << error;
  stage::GLRenderer renderer;
  ASSERT_TRUE(renderer.init(error)) << error;
  {
    SCOPED_TRACE("veils");
    checkVeils(renderer);
  }
  {
    SCOPED_TRACE("state across frames");
    checkStateAcrossFrames(renderer);
  }
  {
    SCOPED_TRACE("streaming");
    checkStreaming(renderer);
  }
  {
    SCOPED_TRACE("a page still coming");
    checkNeverWaitsForAPage(renderer);
  }
  {
    SCOPED_TRACE("state across frames, after uploads");
    checkStateAcrossFrames(renderer);
  }
  renderer.shutdown();
  stage::TextureCache::instance().clear();
}

// Both in one display: starting one is most of the test's time.
TEST(DesktopRenderer, VeilsDarkenAsBlendingWouldAndPagesStreamUpWithinTheirBudgets) {
  if (std::getenv(kChildFlag)) {
    checkInDisplay();
    return;
  }
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  int first = 200 + static_cast<int>((getpid() * 7) % 1600);
  // As for the window program: a sanitizer build leaves the GL driver's own few bytes unchecked.
  std::string command = std::string("env ") + kChildFlag +
                        "=1 ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" LP_NUM_THREADS=2 "
                        "timeout 120 xvfb-run -a -n " +
                        std::to_string(first) + " -s '-screen 0 256x256x24' '" + self +
                        "' --gtest_filter=DesktopRenderer.VeilsDarkenAsBlendingWouldAndPagesStreamUpWithinTheirBudgets";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the drawing in the virtual display went wrong (its output is above)";
}

}  // namespace

#else
TEST(DesktopRenderer, NotBuilt) { GTEST_SKIP() << "the desktop front end is not part of this build"; }
#endif
