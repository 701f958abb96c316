// stage: reading particle definitions, the plist files of particle emitters (the keys and
// their ranges: engine/particles.h), and the per-file cache of what was read.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/plist.h"

namespace stage {

// Turns a particle plist into an EmitterDef and keeps one result per file name. A lookup that
// misses the cache reads the asset and parses it; parsing matches each key of the root dict
// against a rule table, whose member pointer tells which field to fill. Faults collect on the side
// while the keys are walked, and their worst kind decides whether the definition is used. Results
// start out as the emit-nothing definition, so a failed read or parse leaves that in place, and it
// is cached like any other.
EmitterDef EmitterDef::none() {
  EmitterDef d;
  // The defaults would emit for ever (rate 10, duration -1), so these are zeroed. A duration of 0
  // also makes ParticleEmitter::create mark the emitter finished without scheduling updates.
  d.maxParticles = 0;
  d.emissionRate = 0;
  d.duration = 0;
  return d;
}

namespace {

constexpr float kHuge = 1e6f;  // bound for values with no natural range, keeps floats finite

enum class KeyKind : uint8_t { Real, Integer, Bool, String, Pair, Colour };

// One row of the table. Only the member pointer matching `kind` is set; readKey goes by `kind` and
// dereferences it without a null test. The rows use designated initialisers, which must follow the
// order of these fields.
struct KeyRule {
  const char* name = nullptr;
  KeyKind kind = KeyKind::Real;
  float EmitterDef::*real = nullptr;
  int EmitterDef::*integer = nullptr;
  bool EmitterDef::*boolean = nullptr;
  std::string EmitterDef::*string = nullptr;
  Vec2 EmitterDef::*pair = nullptr;
  ColorF EmitterDef::*colour = nullptr;
  float lo = -kHuge, hi = kHuge;  // allowed range (per component for Pair and Colour)
};

// A key is spelt as its member, so the file's name and the field cannot drift apart.
#define REAL(m) .name = #m, .kind = KeyKind::Real, .real = &EmitterDef::m
// These expand without braces, so a row can add .lo and .hi after them.
#define INTEGER(m) .name = #m, .kind = KeyKind::Integer, .integer = &EmitterDef::m
#define BOOLEAN(m) .name = #m, .kind = KeyKind::Bool, .boolean = &EmitterDef::m
#define STRING(m) .name = #m, .kind = KeyKind::String, .string = &EmitterDef::m
#define PAIR(m) .name = #m, .kind = KeyKind::Pair, .pair = &EmitterDef::m
#define COLOUR(m) .name = #m, .kind = KeyKind::Colour, .colour = &EmitterDef::m

// Variances are never negative; ranges keep every value finite and sizes drawable.
constexpr KeyRule kKeyRules[] = {
    {STRING(texture)},
    {BOOLEAN(additiveBlend)},
    {INTEGER(maxParticles), .lo = 0, .hi = static_cast<float>(kMaxParticles)},
    {REAL(emissionRate), .lo = 0, .hi = kMaxEmissionRate},
    {REAL(duration)},
    {REAL(lifespan), .lo = 0, .hi = 3600},
    {REAL(lifespanVariance), .lo = 0, .hi = 3600},
    {REAL(angle)},
    {REAL(angleVariance), .lo = 0, .hi = 360},
    {REAL(speed)},
    {REAL(speedVariance), .lo = 0},
    {PAIR(gravity)},
    {REAL(radialAccel)},
    {REAL(radialAccelVariance), .lo = 0},
    {REAL(tangentialAccel)},
    {REAL(tangentialAccelVariance), .lo = 0},
    {REAL(startSize), .lo = 0, .hi = 4096},
    {REAL(startSizeVariance), .lo = 0, .hi = 4096},
    {REAL(endSize), .hi = 4096},
    {REAL(endSizeVariance), .lo = 0, .hi = 4096},
    {COLOUR(startColor), .lo = 0, .hi = 1},
    {COLOUR(startColorVariance), .lo = 0, .hi = 1},
    {COLOUR(endColor), .lo = -1, .hi = 1},  // negative per channel: "as at birth"
    {COLOUR(endColorVariance), .lo = 0, .hi = 1},
    {REAL(rotation)},
    {REAL(rotationVariance), .lo = 0},
    {REAL(spin)},
    {REAL(spinVariance), .lo = 0},
    {PAIR(positionOffset)},
    {PAIR(positionVariance), .lo = 0},
    {STRING(coreTexture)},
    {COLOUR(coreColor), .lo = 0, .hi = 1},
};

#undef REAL
#undef INTEGER
#undef BOOLEAN
#undef STRING
#undef PAIR
#undef COLOUR

const char* expected(KeyKind kind) {
  switch (kind) {
    case KeyKind::Real: return "a number";
    case KeyKind::Integer: return "an integer";
    case KeyKind::Bool: return "true or false";
    case KeyKind::String: return "a string";
    case KeyKind::Pair: return "an array of 2 numbers";
    case KeyKind::Colour: return "an array of 4 numbers";
  }
  // Reached only by a value outside the enum; the switch covers every enumerator.
  return "?";
}

// Collects the faults of one file; the first one of the worst kind is the one reported.
struct Problems {
  int count = 0;
  bool unusable = false;
  std::string first;

  void add(bool makesUnusable, std::string what) {
    ++count;
    if (first.empty() || (makesUnusable && !unusable)) first = std::move(what);
    unusable = unusable || makesUnusable;
  }
};

std::string number(double v) { return format("%.10g", v); }

// Clamps v into [lo, hi], noting it when it was out.
float clampNoting(double v, float lo, float hi, const std::string& what, int line, Problems& p) {
  // Compared as double, before narrowing, so a value too big for a float is clamped and not
  // converted. A NaN fails both comparisons and ends up as hi.
  if (v >= lo && v <= hi) return static_cast<float>(v);
  float c = v < lo ? lo : hi;
  p.add(false, format("line %d: %s %s is %s %s (clamped)", line, what.c_str(), number(v).c_str(),
                      v < lo ? "below" : "above", number(c).c_str()));
  return c;
}

// True for an array of exactly n numbers; readKey relies on this before it indexes the items.
bool numbers(const PlistValue& v, size_t n) {
  if (v.type != PlistValue::Type::Array || v.items.size() != n) return false;
  return std::all_of(v.items.begin(), v.items.end(), [](auto& i) { return i.isNumber(); });
}

// Checks the type first and stores second. A value of the wrong type leaves its field untouched
// and makes the whole file unusable, while one out of range is clamped and stored.
void readKey(const KeyRule& rule, const PlistValue& v, EmitterDef& d, Problems& p) {
  bool fits = false;
  switch (rule.kind) {
    case KeyKind::Real: fits = v.isNumber(); break;
    case KeyKind::Integer: fits = v.type == PlistValue::Type::Integer; break;
    case KeyKind::Bool: fits = v.type == PlistValue::Type::Bool; break;
    case KeyKind::String: fits = v.type == PlistValue::Type::String; break;
    case KeyKind::Pair: fits = numbers(v, 2); break;
    case KeyKind::Colour: fits = numbers(v, 4); break;
  }
  if (!fits) {
    std::string found = v.typeName();
    // For an array the type name alone would not show what is wrong, so the size is given, or the
    // first element that is not a number, which takes precedence over a wrong size.
    if (v.type == PlistValue::Type::Array) {
      found = format("an array of %zu", v.items.size());
      auto odd = std::find_if(v.items.begin(), v.items.end(), [](auto& i) { return !i.isNumber(); });
      if (odd != v.items.end()) found = "an array holding a " + odd->typeName();
    }
    p.add(true, format("line %d: key \"%s\" should be %s, not %s", v.line, rule.name,
                       expected(rule.kind), found.c_str()));
    return;
  }
  switch (rule.kind) {
    case KeyKind::Real: d.*rule.real = clampNoting(v.number(), rule.lo, rule.hi, rule.name, v.line, p); break;
    case KeyKind::Integer:
      // Clamped before the cast to int: maxParticles 9000 becomes 5000, which a float holds
      // exactly.
      d.*rule.integer = static_cast<int>(clampNoting(static_cast<double>(v.integer), rule.lo, rule.hi, rule.name, v.line, p));
      break;
    case KeyKind::Bool: d.*rule.boolean = v.boolean; break;
    case KeyKind::String: d.*rule.string = v.text; break;
    case KeyKind::Pair: {
      std::string n = rule.name;
      // Each component is clamped and counted by itself, so a pair with both out of range adds two
      // faults.
      float x = clampNoting(v.items[0].number(), rule.lo, rule.hi, n + " x", v.line, p);
      float y = clampNoting(v.items[1].number(), rule.lo, rule.hi, n + " y", v.line, p);
      d.*rule.pair = {x, y};
      break;
    }
    case KeyKind::Colour: {
      std::string n = rule.name;
      float c[4];
      const char* channel[4] = {" red", " green", " blue", " alpha"};
      for (int i = 0; i < 4; ++i)
        c[i] = clampNoting(v.items[i].number(), rule.lo, rule.hi, n + channel[i], v.line, p);
      d.*rule.colour = {c[0], c[1], c[2], c[3]};
      break;
    }
  }
}

}  // namespace

DefStatus parseEmitterDef(std::string_view xml, EmitterDef& out, std::string& problem) {
  problem.clear();
  // Set before anything can fail, so each Unusable return leaves the emit-nothing definition in
  // `out`.
  out = EmitterDef::none();
  PlistValue root;
  if (!parsePlist(xml, root, problem)) return DefStatus::Unusable;
  if (root.type != PlistValue::Type::Dict) {
    problem = format("line %d: the root is %s, not a dict", root.line, root.typeName().c_str());
    return DefStatus::Unusable;
  }
  // Starts from the ordinary defaults, not none(), so a key the file omits keeps its default. It
  // reaches `out` only once the file proves usable.
  EmitterDef d;
  Problems p;
  // The walk goes on after an unusable fault, so the count in the message covers the whole dict.
  for (auto& [key, value] : root.entries) {
    auto rule = std::find_if(std::begin(kKeyRules), std::end(kKeyRules),
                             [&name = key](auto& s) { return name == s.name; });
    if (rule == std::end(kKeyRules)) {
      p.add(false, format("line %d: unknown key \"%s\" (ignored)", value.line, key.c_str()));
      continue;
    }
    readKey(*rule, value, d, p);
  }
  if (p.count == 0) {
    out = std::move(d);
    return DefStatus::Ok;
  }
  problem = p.first;
  // The reported fault is not counted again: three faults give "(and 2 more)".
  if (p.count > 1) problem += format(" (and %d more)", p.count - 1);
  if (p.unusable) return DefStatus::Unusable;
  out = std::move(d);
  return DefStatus::Adjusted;
}

namespace {

std::unordered_map<std::string, std::unique_ptr<EmitterDef>>& defCache() {
  static std::unordered_map<std::string, std::unique_ptr<EmitterDef>> cache;
  return cache;
}

// The file's text, at most kMaxPlistBytes; false with the reason.
bool readLimited(const std::string& file, std::string& text, std::string& why) {
  std::vector<uint8_t> bytes;
  switch (readAsset(file, bytes, kMaxPlistBytes)) {
    case AssetRead::Ok: text.assign(bytes.begin(), bytes.end()); return true;
    case AssetRead::TooLarge: why = format("larger than %zu bytes", kMaxPlistBytes); return false;
    case AssetRead::Unreadable: break;
  }
  why = "cannot be read (" + assetPath(file) + ")";
  return false;
}

}  // namespace

// The reference stays good until the cache is cleared, by a change of assets or by
// clearEmitterDefs(), so a caller that keeps the definition must copy it, as ParticleEmitter does.
const EmitterDef& emitterDefFor(const std::string& plistFile) {
  auto& cache = defCache();
  // Another assets folder or reader: what was read from the old one no longer counts.
  static uint64_t seen = 0;
  // Checked before the lookup, or a definition from the old assets could be returned.
  if (seen != assetsGeneration()) {
    cache.clear();
    seen = assetsGeneration();
  }
  auto it = cache.find(plistFile);
  // A file that failed is found here too, so its error is not logged again.
  if (it != cache.end()) return *it->second;
  auto def = std::make_unique<EmitterDef>(EmitterDef::none());
  std::string text, problem;
  if (!readLimited(plistFile, text, problem)) {
    logError("particle file \"%s\": %s; it emits nothing", plistFile.c_str(), problem.c_str());
  } else {
    DefStatus status = parseEmitterDef(text, *def, problem);
    if (status == DefStatus::Unusable)
      logError("particle file \"%s\": %s; it emits nothing", plistFile.c_str(), problem.c_str());
    else if (status == DefStatus::Adjusted)
      logError("particle file \"%s\": %s", plistFile.c_str(), problem.c_str());
  }
  // Taken before the move below, which leaves `def` null; the definition itself stays where it is
  // on the heap.
  const EmitterDef& ref = *def;
  cache.emplace(plistFile, std::move(def));
  return ref;
}

// Ends the life of every definition handed out by reference; emitters already made keep their own
// copies.
void clearEmitterDefs() { defCache().clear(); }

}  // namespace stage
