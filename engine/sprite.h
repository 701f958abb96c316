// stage: sprites, nodes that draw one picture.
//
// Owns: which picture (a Texture from the cache) a node shows, and a hold on it (PictureRef)
// that keeps its page while the sprite lives. The content size is the picture's full size in
// 1x units, whichever picture set is drawn. Only the picture's non-transparent rectangle is
// drawn, but layout and touch use the full size.
// Does not: own the picture (the texture cache does).
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/texture_cache.h"
#include "engine/render/draw_list.h"

namespace stage {

class Sprite : public Node {
 public:
  // A sprite showing the picture file (relative to the assets folder). A picture that
  // cannot be loaded gives a sprite with empty content (logged by the cache).
  static Ref<Sprite> create(const std::string& pictureFile);
  const char* kind() const override { return "sprite"; }

  // Shows another picture; position, scale and the rest stay. The content size follows.
  void setTexture(const std::string& pictureFile);
  const std::string& pictureFile() const { return file_; }
  const Texture* texture() const { return texture_.get(); }
  void setBlendMode(BlendMode b) { blend_ = b; }

 protected:
  void draw(DrawList& list, const Affine& nodeToWorld) override;

 private:
  std::string file_;
  PictureRef texture_;
  BlendMode blend_ = BlendMode::Normal;
};

}  // namespace stage
