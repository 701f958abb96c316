#include "engine/sprite.h"

#include "engine/texture_cache.h"

namespace stage {

Ref<Sprite> Sprite::create(const std::string& pictureFile) {
  Ref<Sprite> s = make<Sprite>();
  s->setTexture(pictureFile);
  return s;
}

void Sprite::setTexture(const std::string& pictureFile) {
  file_ = pictureFile;
  texture_ = TextureCache::instance().get(pictureFile);
  setContentSize({static_cast<float>(texture_->width), static_cast<float>(texture_->height)});
}

void Sprite::draw(DrawList& list, const Affine& toWorld) {
  if (!texture_ || texture_->trimWidth == 0 || opacity() == 0) return;
  const Texture& t = *texture_;
  // The trimmed rectangle in the node's space (origin bottom-left, y up).
  float x0 = static_cast<float>(t.trimX);
  float x1 = static_cast<float>(t.trimX + t.trimWidth);
  float y1 = static_cast<float>(t.height - t.trimY);
  float y0 = y1 - static_cast<float>(t.trimHeight);
  Color4 c{255, 255, 255, opacity()};
  Vec2 p[4] = {toWorld.apply({x0, y0}), toWorld.apply({x1, y0}), toWorld.apply({x0, y1}),
               toWorld.apply({x1, y1})};
  // Texture coordinates span the trimmed rectangle, which is all a renderer uploads.
  QuadVertex q[4] = {{p[0].x, p[0].y, 0, 1, c},
                     {p[1].x, p[1].y, 1, 1, c},
                     {p[2].x, p[2].y, 0, 0, c},
                     {p[3].x, p[3].y, 1, 0, c}};
  list.addQuad(texture_, blend_, q);
}

}  // namespace stage
