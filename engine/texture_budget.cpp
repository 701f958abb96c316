// stage: the texture cache's budget: resident pages kept while they fit it, and the families
// no held picture needs given back, least recently wanted first.
#include <algorithm>
#include <unordered_map>

#include "engine/texture_cache.h"

namespace stage {

void TextureCache::collect() {
  if (!indexRead_ || source_ != PictureSource::Pages) return;
  sayFailures();
  ++clock_;
  makeRoom(0, std::string());
}

void TextureCache::setTextureBudget(size_t bytes) {
  budget_ = bytes;
  budgetSet_ = true;
}

size_t TextureCache::textureBudget() const {
  if (budgetSet_) return budget_;
  return density_ == 2 ? kTextureBudget2x : kTextureBudget1x;
}

size_t TextureCache::residentTextureBytes() const {
  size_t n = 0;
  for (const TexturePage* p : residentPages()) n += p->gpuBytes();
  for (const TexturePage* p : standInPages()) n += p->gpuBytes();
  return n;
}

void TextureCache::makeRoom(size_t incoming, const std::string& sparing) {
  if (!indexRead_ || source_ != PictureSource::Pages) return;
  std::unordered_map<std::string, int> held;
  for (auto& [name, t] : textures_)
    if (t->users > 0 && t->page) held[t->page->family] += t->users;
  // What each family nobody holds has resident, and when it was last wanted.
  struct Idle {
    uint64_t wanted = 0;
    size_t bytes = 0;
  };
  std::unordered_map<std::string, Idle> idle;
  size_t total = incoming;
  for (const TexturePage* p : residentPages()) {
    total += p->gpuBytes();
    if (held.count(p->family) || p->family == sparing) continue;
    // Asked for since the last collect(): a screen being built wants it, held or not yet.
    if (!sparing.empty() && p->lastWanted >= clock_) continue;
    Idle& f = idle[p->family];
    f.wanted = std::max(f.wanted, p->lastWanted);
    f.bytes += p->gpuBytes();
  }
  size_t budget = textureBudget();
  std::vector<std::pair<uint64_t, std::string>> order;
  for (auto& [family, f] : idle) order.emplace_back(f.wanted, family);
  std::sort(order.begin(), order.end());
  for (auto& [wanted, family] : order) {
    if (total <= budget) break;
    total -= idle[family].bytes;
    for (TexturePage* p : families_[family]) unload(p);
  }
}

void TextureCache::unload(TexturePage* p) {
  using State = TexturePage::State;
  {
    std::unique_lock<std::mutex> l(lock_);
    if (p->state.load() == State::Queued) {
      auto at = std::find(queue_.begin(), queue_.end(), p);
      if (at != queue_.end()) queue_.erase(at);
      p->state.store(State::Unloaded);
      return;
    }
    done_.wait(l, [p] { return p->state.load() != State::Decoding; });
  }
  if (p->state.load() != State::Ready) return;
  std::vector<uint8_t>().swap(p->pixels);
  p->pixelsDropped = false;
  p->partial = false;
  ++p->generation;
  p->state.store(State::Unloaded, std::memory_order_release);
}

}  // namespace stage
