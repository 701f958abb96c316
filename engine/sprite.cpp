/*
 * Shows one cached picture as a quad. setTexture takes the record and its full size from the
 * cache; draw then maps the trimmed part of the picture through the node's transform and pairs the
 * corners with the page coordinates.
 */
#include "engine/sprite.h"

namespace stage {

Ref<Sprite> Sprite::create(const std::string& pictureFile) {
  Ref<Sprite> s = make<Sprite>();
  s->setTexture(pictureFile);
  return s;
}

void Sprite::setTexture(const std::string& pictureFile) {
  file_ = pictureFile;
  texture_ = PictureRef(TextureCache::instance().get(pictureFile));
  setContentSize({static_cast<float>(texture_->width), static_cast<float>(texture_->height)});
}

void Sprite::draw(DrawList& list, const Affine& toWorld) {
  const Texture* t = texture_.get();
  // TextureCache::clear() takes the page away from records still in use, so a sprite must cope
  // with a record that has none.
  if (!t || !t->page || t->trimWidth == 0 || opacity() == 0) return;
  // The trimmed rectangle in the node's space (origin bottom-left, y up, 1x units).
  float d = static_cast<float>(t->density);
  // Trim values are in texture pixels from the top left, height is in 1x units. With density 2,
  // height 100, trimY 10 and trimHeight 60, y1 is 95 and y0 is 65.
  float x0 = static_cast<float>(t->trimX) / d;
  float x1 = static_cast<float>(t->trimX + t->trimWidth) / d;
  float y1 = static_cast<float>(t->height) - static_cast<float>(t->trimY) / d;
  float y0 = y1 - static_cast<float>(t->trimHeight) / d;
  Color4 c{255, 255, 255, opacity()};
  Vec2 p[4] = {toWorld.apply({x0, y0}), toWorld.apply({x1, y0}), toWorld.apply({x0, y1}),
               toWorld.apply({x1, y1})};
  Texture::PageCoords uv = t->pageCoords();
  QuadVertex q[4] = {{p[0].x, p[0].y, uv.u0, uv.v1, c},
                     {p[1].x, p[1].y, uv.u1, uv.v1, c},
                     {p[2].x, p[2].y, uv.u0, uv.v0, c},
                     {p[3].x, p[3].y, uv.u1, uv.v0, c}};
  // An opaque full-canvas picture at full opacity covers what is under it: no blending.
  BlendMode blend = blend_ == BlendMode::Normal && t->opaque && opacity() == 255 ? BlendMode::Opaque
                                                                                : blend_;
  list.addQuad(t, t->page, blend, q);
}

}  // namespace stage
