// Particle emitters: reading plists and definitions, bad files, emission over time, lifespans,
// motion and drawing in the parent's space, finished emitters, seeding, and the three effects
// the game ships.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <iterator>
#include <cstdlib>
#include <numbers>
#include <set>

#include "engine/log.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/render/draw_list.h"
#include "engine/texture_cache.h"
#include "platform/headless/headless_platform.h"

using namespace stage;
namespace fs = std::filesystem;

namespace {

// The time step behind every frame count in these tests, 60 to the second: 30 frames are half a
// second, 90 are 1.5 s.
constexpr float kFrame = 1.0f / 60.0f;

// Drives emitters the way play does, through the tick of a node above them, so an emitter has to
// be added to the tree before it is run with this.
void frames(Node& root, int n) {
  for (int i = 0; i < n; ++i) root.tick(kFrame);
}

// Puts three lines in front of the body, so the body's first line is the fourth of the finished
// text. The line numbers expected in messages below rest on that, and another header line here
// would shift them all.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
         "</dict>\n</plist>\n";
}

// A definition for exercising the emitter: one kind of particle, no randomness, long lives.
EmitterDef plain() {
  EmitterDef d;
  d.maxParticles = 1000;
  d.emissionRate = 10;
  // A negative duration means the emitter goes on emitting without end. Tests that need a fixed
  // number of births set their own duration.
  d.duration = -1;
  // Longer than most tests run, so nothing dies unless a test shortens it.
  d.lifespan = 100;
  d.speed = 0;
  d.startSize = 20;
  // Opaque white, set so that the colour doesn't drift towards some other end value as a particle
  // ages.
  d.endColor = {1, 1, 1, 1};
  return d;
}

// Points the texture cache (and so the particle files) at a folder for one test, and
// collects the error lines logged meanwhile.
class AssetsFolder {
 public:
  // The old root is saved in the initialiser list, before the body replaces it. Textures and
  // definitions kept from the earlier folder are dropped, or a file of the same name could be
  // answered from memory instead of from this folder.
  explicit AssetsFolder(const std::string& folder) : old_(TextureCache::instance().assetsRoot()) {
    TextureCache::instance().clear();
    TextureCache::instance().setAssetsRoot(folder);
    clearEmitterDefs();
    // The sink keeps a pointer to this object, so the object must stay where it is until the
    // destructor takes the sink away.
    setLogSink([this](LogLevel level, const std::string&, const std::string& text) {
      if (level == LogLevel::Error) errors.push_back(text);
    });
  }
  // The sink goes first because it writes into this object's list. Both caches are then emptied,
  // so that nothing read from this folder reaches the next test. The log is left with no sink,
  // whatever was installed before.
  ~AssetsFolder() {
    setLogSink(nullptr);
    TextureCache::instance().clear();
    TextureCache::instance().setAssetsRoot(old_);
    clearEmitterDefs();
  }
  // Texts of Error level alone, in the order they were logged. A test that runs several files
  // clears the list between them.
  std::vector<std::string> errors;

 private:
  std::string old_;
};

// ---------------------------------------------------------------------------------------------
// Plists

TEST(Plist, ReadsEveryValueTypeWithItsLine) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "  <key>name</key> <string>  spaced &amp; escaped </string>\n"
      "  <key>empty</key> <string/>\n"
      "  <key>real</key> <real> -2.5e1 </real>\n"
      "  <key>count</key> <integer>-42</integer>\n"
      "  <key>yes</key> <true/>\n"
      "  <key>no</key> <false/>\n"
      "  <key>list</key>\n"
      "  <array>\n"
      "    <integer>1</integer> <real>0.5</real> <array/> <dict><key>k</key><string>v</string></dict>\n"
      "  </array>\n"
      "  <key>when</key> <date>2020-01-01T00:00:00Z</date>\n"
      "</dict>\n"
      "</plist>\n";
  PlistValue root;
  std::string error;
  // An assertion that stops the test, since everything below reads from the parsed tree.
  ASSERT_TRUE(parsePlist(xml, root, error)) << error;
  ASSERT_EQ(root.type, PlistValue::Type::Dict);
  ASSERT_EQ(root.entries.size(), 8u);
  EXPECT_EQ(root.entries[0].first, "name");  // file order kept
  // A value's line is that of its own opening tag, here the outer <dict> on the third line.
  EXPECT_EQ(root.line, 3);

  const PlistValue* v = root.find("name");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, PlistValue::Type::String);
  EXPECT_EQ(v->text, "  spaced & escaped ");  // strings keep their spaces
  EXPECT_EQ(v->line, 4);
  EXPECT_EQ(root.find("empty")->text, "");
  EXPECT_EQ(root.find("real")->type, PlistValue::Type::Real);
  // Numbers are read without the spaces around them and may have an exponent: " -2.5e1 " gives
  // -25. That differs from strings, which keep their spaces.
  EXPECT_EQ(root.find("real")->real, -25.0);
  EXPECT_EQ(root.find("count")->type, PlistValue::Type::Integer);
  EXPECT_EQ(root.find("count")->integer, -42);
  // An integer can also be read as a floating number, which lets a definition write 45 where a
  // real would do.
  EXPECT_EQ(root.find("count")->number(), -42.0);
  EXPECT_TRUE(root.find("yes")->boolean);
  EXPECT_EQ(root.find("no")->type, PlistValue::Type::Bool);
  EXPECT_FALSE(root.find("no")->boolean);
  // A missing key gives null rather than an empty value, so callers have to test the pointer
  // before using it.
  EXPECT_EQ(root.find("missing"), nullptr);

  const PlistValue* list = root.find("list");
  ASSERT_EQ(list->type, PlistValue::Type::Array);
  EXPECT_EQ(list->line, 11);
  ASSERT_EQ(list->items.size(), 4u);
  EXPECT_EQ(list->items[0].integer, 1);
  EXPECT_EQ(list->items[1].real, 0.5);
  EXPECT_TRUE(list->items[2].items.empty());
  EXPECT_EQ(list->items[3].find("k")->text, "v");
  EXPECT_EQ(list->items[0].line, 12);

  // Types we do not read are kept, by name, for the caller to refuse.
  EXPECT_EQ(root.find("when")->type, PlistValue::Type::Unsupported);
  // For a type that isn't read, the name is the element's own, so a refusal can say "not date".
  EXPECT_EQ(root.find("when")->typeName(), "date");
}

TEST(Plist, RefusesMalformedInputNamingTheLine) {
  // Five levels over the limit, with every array closed again. The text is well formed, so depth
  // is the one thing left to refuse.
  std::string deep = "<plist>";
  for (int i = 0; i < kMaxPlistDepth + 5; ++i) deep += "<array>";
  for (int i = 0; i < kMaxPlistDepth + 5; ++i) deep += "</array>";
  deep += "</plist>";
  // The reason is searched for within the message, so a case names just the part that matters. A
  // key without a value is reported at the key's own line, even when the dict ends or the next key
  // comes further down; a repeated key is reported where it appears the second time.
  struct Case {
    std::string xml;
    std::string reason;  // expected in the error
  } cases[] = {
      {"<plist>\n<dict>\n<key>a</key><real>1</real>\n</plist>", "line 4: malformed XML"},
      {"<plist>\n<dict>\n  <key>a</key>\n</dict></plist>", "line 3: key \"a\" has no value"},
      {"<plist><dict>\n<key>a</key>\n<key>b</key><real>1</real></dict></plist>",
       "line 2: key \"a\" has no value"},
      {"<plist><dict>\n<real>1</real></dict></plist>", "line 2: <real> in a dict where a <key>"},
      {"<plist><dict>\n<key>a</key><real>1</real>\n<key>a</key><real>2</real></dict></plist>",
       "line 3: key \"a\" appears twice"},
      {"<plist><dict><key>a</key>\n<integer>12abc</integer></dict></plist>", "line 2: integer \"12abc\""},
      {"<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>",
       "integer \"99999999999999999999\""},
      {"<plist><dict><key>a</key><real>nan</real></dict></plist>", "real \"nan\""},
      {"<plist><dict><key>a</key><real></real></dict></plist>", "real \"\""},
      {"<plist><dict><key>a</key><real><b/></real></dict></plist>", "<real> holds an element"},
      {"<plist><dict>loose text<key>a</key><real>1</real></dict></plist>", "text where a value"},
      {"<plist>\n</plist>", "line 1: <plist> is empty"},
      {"<plist><dict/>\n<dict/></plist>", "line 2: <plist> holds more than one value"},
      {"<plist><key>a</key></plist>", "<key> outside a dict"},
      {"", "line 1: malformed XML"},
      {"not xml at all", "malformed XML"},
      {deep, "nested deeper than"},
  };
  for (auto& c : cases) {
    // A fresh root and message for each case, so nothing left by the previous one can satisfy the
    // check.
    PlistValue root;
    std::string error;
    EXPECT_FALSE(parsePlist(c.xml, root, error)) << c.xml;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got \"" << error << "\" for " << c.xml;
  }
}

// Text is the whole of an element's text: the parser cuts it at comments, processing
// instructions and CDATA sections; whitespace alone is a string or a key like any other.
TEST(Plist, KeepsWholeTextAndTextOfWhitespaceOnly) {
  struct Case {
    const char* body;  // inside <plist>
    const char* key;   // of the value looked at, in a dict; "" for the body itself
    std::string text;  // expected: a string's text, or an integer or real as %.17g
  } cases[] = {
      {"<string>ab<!-- c -->cd</string>", "", "ab" "cd"},
      {"<string>ab<?pi x?>cd</string>", "", "abcd"},
      {"<string>a<![CDATA[<b>&]]>c</string>", "", "a<b>&c"},
      {"<string> </string>", "", " "},
      {"<string> <!-- c --> </string>", "", "  "},
      {"<string>\n\t</string>", "", "\n\t"},
      {"<string>x &amp; <!--c--> y</string>", "", "x &  y"},
      {"<integer>1<!--x-->2</integer>", "", "12"},
      {"<integer><![CDATA[4]]>2</integer>", "", "42"},
      {"<real>0.<?pi?>25</real>", "", "0.25"},
      {"<dict><key> </key><string>one</string><key>  </key><string>two</string></dict>", " ", "one"},
      {"<dict><key> </key><string>one</string><key>  </key><string>two</string></dict>", "  ", "two"},
      {"<dict><key>a<!--c-->b</key><integer>3</integer></dict>", "ab", "3"},
      {"<dict>\n  <key>k</key>\n  <true>\n</true>\n</dict>", "k", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string xml = std::string("<?xml version=\"1.0\"?>\n<plist>\n") + c.body + "\n</plist>\n";
    PlistValue root;
    std::string error;
    ASSERT_TRUE(parsePlist(xml, root, error)) << error;
    const PlistValue* v = *c.key ? root.find(c.key) : &root;
    ASSERT_NE(v, nullptr);
    std::string got = v->type == PlistValue::Type::String ? v->text
                      : v->type == PlistValue::Type::Bool ? (v->boolean ? "true" : "false")
                      : v->type == PlistValue::Type::Integer
                          ? std::to_string(v->integer)
                          : format("%.17g", v->real);
    EXPECT_EQ(got, c.text);
  }
  // Still refused on purpose, each with its reason.
  struct Refused {
    const char* body;
    const char* reason;
  } refused[] = {
      {"<integer>9223372036854775808</integer>", "integer \"9223372036854775808\" is out of range"},
      {"<integer>1<!--x-->e3</integer>", "integer \"1e3\" is not a whole number"},
      {"<real>in<!--x-->f</real>", "real \"inf\" is not a finite number"},
      {"<real>1e999</real>", "real \"1e999\" is not a finite number"},
      {"<dict><key> </key><true/><key> </key><false/></dict>", "key \" \" appears twice"},
      {"<array>x</array>", "text where a value was expected"},
      {"<true>x</true>", "<true/> holds something"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.body);
    PlistValue root;
    std::string error;
    EXPECT_FALSE(parsePlist(std::string("<plist>") + c.body + "</plist>", root, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The reader against Python's plistlib, on files plistlib wrote, some of their texts cut by
// comments, processing instructions and CDATA (tests/support/plist_differential.py; fixed seed).
TEST(Plist, ReadsWhatPythonsPlistlibReads) {
  fs::path dir = fs::path(testing::TempDir()) / ("plist_differential_" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::string command = "python3 '" SALON_SOURCE_DIR "/tests/support/plist_differential.py' '" +
                        dir.string() + "' 34 60 2>&1";
  if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3 with plistlib";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The same lines as the script writes: one value a line, depth first.
  std::function<void(const PlistValue&, std::string&)> canonical = [&](const PlistValue& v,
                                                                       std::string& out) {
    auto hex = [](const std::string& s) {
      std::string h;
      for (unsigned char c : s) h += format("%02x", c);
      return h;
    };
    switch (v.type) {
      case PlistValue::Type::Bool: out += format("b %d\n", v.boolean ? 1 : 0); break;
      case PlistValue::Type::Integer: out += format("i %lld\n", static_cast<long long>(v.integer)); break;
      case PlistValue::Type::Real: out += format("r %.17g\n", v.real); break;
      case PlistValue::Type::String: out += "s " + hex(v.text) + "\n"; break;
      case PlistValue::Type::Array:
        out += format("a %zu\n", v.items.size());
        for (const PlistValue& x : v.items) canonical(x, out);
        break;
      case PlistValue::Type::Dict:
        out += format("d %zu\n", v.entries.size());
        for (const auto& [k, x] : v.entries) {
          out += "k " + hex(k) + "\n";
          canonical(x, out);
        }
        break;
      case PlistValue::Type::Unsupported: out += "? " + v.text + "\n"; break;
    }
  };
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  int files = 0, cut = 0;
  for (int n = 0; n < 60; ++n) {
    fs::path file = dir / format("%03d.plist", n);
    SCOPED_TRACE(file.string());
    std::string xml = read(file);
    ASSERT_FALSE(xml.empty());
    cut += xml.find("<!-- cut") != std::string::npos || xml.find("<?cut") != std::string::npos ||
           xml.find("<![CDATA[") != std::string::npos;
    PlistValue root;
    std::string error, ours;
    ASSERT_TRUE(parsePlist(xml, root, error)) << error;
    canonical(root, ours);
    EXPECT_EQ(ours, read(dir / format("%03d.expected", n)));
    ++files;
  }
  EXPECT_EQ(files, 60);
  EXPECT_GT(cut, 30) << "most files have cut texts";
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Definitions

TEST(EmitterDefinition, ReadsEveryKey) {
  std::string xml = plist(
      "<key>texture</key><string>spark.png</string>\n"
      "<key>additiveBlend</key><true/>\n"
      "<key>maxParticles</key><integer>321</integer>\n"
      "<key>emissionRate</key><integer>45</integer>\n"  // whole numbers may be integers
      "<key>duration</key><real>2.5</real>\n"
      "<key>lifespan</key><real>1.5</real>\n"
      "<key>lifespanVariance</key><real>0.25</real>\n"
      "<key>angle</key><real>270</real>\n"
      "<key>angleVariance</key><real>12</real>\n"
      "<key>speed</key><real>150</real>\n"
      "<key>speedVariance</key><real>30</real>\n"
      "<key>gravity</key><array><real>5</real><integer>-400</integer></array>\n"
      "<key>radialAccel</key><real>-20</real>\n"
      "<key>radialAccelVariance</key><real>4</real>\n"
      "<key>tangentialAccel</key><real>33</real>\n"
      "<key>tangentialAccelVariance</key><real>3</real>\n"
      "<key>startSize</key><real>24</real>\n"
      "<key>startSizeVariance</key><real>6</real>\n"
      "<key>endSize</key><real>4</real>\n"
      "<key>endSizeVariance</key><real>2</real>\n"
      "<key>startColor</key><array><real>0.1</real><real>0.2</real><real>0.3</real><real>0.4</real></array>\n"
      "<key>startColorVariance</key><array><real>0.05</real><real>0</real><real>0</real><real>0.1</real></array>\n"
      "<key>endColor</key><array><real>-1</real><real>0.6</real><real>0.7</real><real>0</real></array>\n"
      "<key>endColorVariance</key><array><real>0</real><real>0.2</real><real>0</real><real>0</real></array>\n"
      "<key>rotation</key><real>45</real>\n"
      "<key>rotationVariance</key><real>10</real>\n"
      "<key>spin</key><real>-90</real>\n"
      "<key>spinVariance</key><real>15</real>\n"
      "<key>positionOffset</key><array><real>-5</real><real>7</real></array>\n"
      "<key>positionVariance</key><array><real>40</real><real>8</real></array>\n"
      "<key>coreTexture</key><string>spark_core.png</string>\n"
      "<key>coreColor</key><array><real>1</real><real>0.9</real><real>0.8</real><real>0.5</real></array>\n");
  // Each key in the text has a value unlike the field's neighbours, so two keys stored in each
  // other's fields would show up below.
  EmitterDef d;
  std::string problem;
  ASSERT_EQ(parseEmitterDef(xml, d, problem), DefStatus::Ok) << problem;
  // A clean read leaves the message empty.
  EXPECT_EQ(problem, "");
  EXPECT_EQ(d.texture, "spark.png");
  EXPECT_TRUE(d.additiveBlend);
  EXPECT_EQ(d.maxParticles, 321);
  EXPECT_EQ(d.emissionRate, 45);
  EXPECT_EQ(d.duration, 2.5f);
  EXPECT_EQ(d.lifespan, 1.5f);
  EXPECT_EQ(d.lifespanVariance, 0.25f);
  EXPECT_EQ(d.angle, 270);
  EXPECT_EQ(d.angleVariance, 12);
  EXPECT_EQ(d.speed, 150);
  EXPECT_EQ(d.speedVariance, 30);
  // The array mixes a real and an integer, and both are taken as numbers.
  EXPECT_EQ(d.gravity, (Vec2{5, -400}));
  EXPECT_EQ(d.radialAccel, -20);
  EXPECT_EQ(d.radialAccelVariance, 4);
  EXPECT_EQ(d.tangentialAccel, 33);
  EXPECT_EQ(d.tangentialAccelVariance, 3);
  EXPECT_EQ(d.startSize, 24);
  EXPECT_EQ(d.startSizeVariance, 6);
  EXPECT_EQ(d.endSize, 4);
  EXPECT_EQ(d.endSizeVariance, 2);
  EXPECT_EQ(d.startColor, (ColorF{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(d.startColorVariance, (ColorF{0.05f, 0, 0, 0.1f}));
  // The -1 for red comes through unclamped, although other colour values are held to 0…1. A
  // negative end channel is a mark meaning "keep the start value", so clamping it to 0 would make
  // the particles lose their red.
  EXPECT_EQ(d.endColor, (ColorF{-1, 0.6f, 0.7f, 0}));
  EXPECT_EQ(d.endColorVariance, (ColorF{0, 0.2f, 0, 0}));
  EXPECT_EQ(d.rotation, 45);
  EXPECT_EQ(d.rotationVariance, 10);
  EXPECT_EQ(d.spin, -90);
  EXPECT_EQ(d.spinVariance, 15);
  EXPECT_EQ(d.positionOffset, (Vec2{-5, 7}));
  EXPECT_EQ(d.positionVariance, (Vec2{40, 8}));
  EXPECT_EQ(d.coreTexture, "spark_core.png");
  EXPECT_EQ(d.coreColor, (ColorF{1, 0.9f, 0.8f, 0.5f}));

  // Files written before there were cores read as before: no core, and a white one if named.
  ASSERT_EQ(parseEmitterDef(plist("<key>texture</key><string>spark.png</string>\n"), d, problem), DefStatus::Ok);
  // The same definition object is parsed into again, and it still held "spark_core.png" from
  // above. An empty name here shows that parsing starts from the defaults and not from what the
  // object held.
  EXPECT_EQ(d.coreTexture, "");
  EXPECT_EQ(d.coreColor, (ColorF{1, 1, 1, 1}));
}

TEST(EmitterDefinition, AKeyOfTheWrongTypeMakesTheFileUnusable) {
  // Covers a wrong type for each form a value can take: number, integer, boolean, string and
  // arrays of two or four numbers. An array can fail by its length or by what one of its items is,
  // and the message tells which.
  struct Case {
    std::string entry;
    std::string reason;
  } cases[] = {
      {"<key>lifespan</key><string>1.5</string>", "key \"lifespan\" should be a number, not string"},
      {"<key>maxParticles</key><real>10.5</real>", "key \"maxParticles\" should be an integer, not real"},
      {"<key>additiveBlend</key><integer>1</integer>", "should be true or false, not integer"},
      {"<key>texture</key><true/>", "key \"texture\" should be a string, not boolean"},
      {"<key>gravity</key><array><real>0</real></array>", "should be an array of 2 numbers, not an array of 1"},
      {"<key>gravity</key><real>-10</real>", "key \"gravity\" should be an array of 2 numbers, not real"},
      {"<key>startColor</key><array><real>1</real><real>1</real><real>1</real></array>",
       "should be an array of 4 numbers, not an array of 3"},
      {"<key>endColor</key><array><real>1</real><real>1</real><string>1</string><real>1</real></array>",
       "key \"endColor\" should be an array of 4 numbers, not an array holding a string"},
      {"<key>speed</key><dict/>", "key \"speed\" should be a number, not dict"},
      {"<key>duration</key><date>2020-01-01T00:00:00Z</date>", "should be a number, not date"},
      {"<key>coreTexture</key><integer>2</integer>", "key \"coreTexture\" should be a string, not integer"},
      {"<key>coreColor</key><array><real>1</real><real>1</real></array>",
       "key \"coreColor\" should be an array of 4 numbers, not an array of 2"},
  };
  for (auto& c : cases) {
    // The bad value sits on line 6, after a good key, so the line is the bad one's own.
    std::string xml = plist("<key>spin</key>\n<real>3</real>\n" + c.entry + "\n");
    EmitterDef d;
    std::string problem;
    EXPECT_EQ(parseEmitterDef(xml, d, problem), DefStatus::Unusable) << c.entry;
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with the line.
    EXPECT_EQ(problem.rfind("line 6: ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos)
        << "got \"" << problem << "\" for " << c.entry;
    // An unusable definition has no room and no rate, so an emitter given it produces nothing,
    // even though the key before the bad one was good.
    EXPECT_EQ(d.maxParticles, 0) << c.entry;
    EXPECT_EQ(d.emissionRate, 0) << c.entry;
  }
  // Not a dict at all.
  EmitterDef d;
  std::string problem;
  EXPECT_EQ(parseEmitterDef("<plist><array/></plist>", d, problem), DefStatus::Unusable);
  EXPECT_NE(problem.find("the root is array, not a dict"), std::string::npos) << problem;
}

TEST(EmitterDefinition, OutOfRangeValuesAreClampedAndTheRestStillCounts) {
  // Each case has a test of the value that ends up stored and a piece of the message. Numbers are
  // reported as plain digits, so 1e9 reads 1000000000. The last case differs from a known key just
  // in its capital S: it is ignored, and lifespan keeps its default of 1.
  struct Case {
    std::string entry;
    std::function<bool(const EmitterDef&)> clamped;
    std::string reason;
  } cases[] = {
      {"<key>maxParticles</key><integer>9000</integer>",
       [](const EmitterDef& d) { return d.maxParticles == kMaxParticles; }, "maxParticles 9000 is above 5000"},
      {"<key>maxParticles</key><integer>-3</integer>",
       [](const EmitterDef& d) { return d.maxParticles == 0; }, "maxParticles -3 is below 0"},
      {"<key>emissionRate</key><real>1e9</real>",
       [](const EmitterDef& d) { return d.emissionRate == kMaxEmissionRate; }, "emissionRate 1000000000 is above 100000"},
      {"<key>lifespan</key><real>-2</real>",
       [](const EmitterDef& d) { return d.lifespan == 0; }, "lifespan -2 is below 0"},
      {"<key>angleVariance</key><real>720</real>",
       [](const EmitterDef& d) { return d.angleVariance == 360; }, "angleVariance 720 is above 360"},
      {"<key>speedVariance</key><real>-5</real>",
       [](const EmitterDef& d) { return d.speedVariance == 0; }, "speedVariance -5 is below 0"},
      {"<key>startSize</key><real>1e7</real>",
       [](const EmitterDef& d) { return d.startSize == 4096; }, "startSize 10000000 is above 4096"},
      {"<key>startColor</key><array><real>1.5</real><real>0.5</real><real>0</real><real>1</real></array>",
       [](const EmitterDef& d) { return d.startColor == ColorF{1, 0.5f, 0, 1}; }, "startColor red 1.5 is above 1"},
      {"<key>coreColor</key><array><real>1</real><real>1</real><real>-0.5</real><real>2</real></array>",
       [](const EmitterDef& d) { return d.coreColor == ColorF{1, 1, 0, 1}; }, "coreColor blue -0.5 is below 0"},
      {"<key>positionVariance</key><array><real>10</real><real>-4</real></array>",
       [](const EmitterDef& d) { return d.positionVariance == Vec2{10, 0}; }, "positionVariance y -4 is below 0"},
      {"<key>lifeSpan</key><real>3</real>",
       [](const EmitterDef& d) { return d.lifespan == 1; }, "unknown key \"lifeSpan\" (ignored)"},
  };
  for (auto& c : cases) {
    std::string xml = plist("<key>spin</key>\n<real>3</real>\n" + c.entry + "\n");
    EmitterDef d;
    std::string problem;
    // Adjusted means the definition can be used but something in it was changed or ignored. It is
    // kept apart from Unusable, which yields an emitter that emits nothing.
    EXPECT_EQ(parseEmitterDef(xml, d, problem), DefStatus::Adjusted) << c.entry;
    EXPECT_TRUE(c.clamped(d)) << c.entry;
    EXPECT_EQ(d.spin, 3) << c.entry << ": the other keys still count";
    EXPECT_NE(problem.find("line 6: " + c.reason), std::string::npos)
        << "got \"" << problem << "\" for " << c.entry;
  }
}

TEST(EmitterDefinition, SeveralProblemsGiveOneMessageLeadingWithTheWorst) {
  std::string xml = plist(
      "<key>maxParticles</key><integer>6000</integer>\n"
      "<key>colour</key><real>1</real>\n"
      "<key>speed</key><string>fast</string>\n");
  EmitterDef d;
  std::string problem;
  EXPECT_EQ(parseEmitterDef(xml, d, problem), DefStatus::Unusable);
  EXPECT_EQ(problem, "line 6: key \"speed\" should be a number, not string (and 2 more)");
}

// ---------------------------------------------------------------------------------------------
// Files

class ParticleFiles : public ::testing::Test {
 protected:
  // The test's name is part of the folder's name, so tests of this fixture don't share files.
  // Removing the folder first clears what an interrupted run may have left. The assets root is
  // pointed at it once it exists.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("salon_particles_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    assets = std::make_unique<AssetsFolder>(dir.string());
  }
  // The old assets root comes back before the folder is deleted, so the caches don't point at a
  // folder that is gone.
  void TearDown() override {
    assets.reset();
    fs::remove_all(dir);
  }
  // Binary mode writes the bytes as given, without changing line ends. The stream is a temporary
  // that closes at the end of the statement, so the file is complete when an emitter reads it.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  fs::path dir;
  // Held by pointer because it needs the folder's path, which is known only in SetUp, and because
  // TearDown must end it before the folder goes.
  std::unique_ptr<AssetsFolder> assets;
};

TEST_F(ParticleFiles, EachBadFileLogsOneLineOnceAndEmitsNothing) {
  // The dict is never closed, so the mismatch appears at </plist> on the fifth line.
  write("broken.plist", "<plist>\n<dict>\n<key>speed</key>\n<real>1</real>\n</plist>\n");
  write("wrong.plist", plist("<key>emissionRate</key>\n<string>lots</string>\n"));
  // Ten bytes over the limit and all spaces. The expected reason is the size and not malformed
  // XML, so the size has to be checked before the text is parsed.
  write("huge.plist", std::string(kMaxPlistBytes + 10, ' '));
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"missing.plist", "cannot be read"},
      {"broken.plist", "line 5: malformed XML"},
      {"wrong.plist", "line 5: key \"emissionRate\" should be a number, not string"},
      {"huge.plist", "larger than"},
  };
  for (auto& c : cases) {
    // Each file is judged on its own lines, so those of the previous case are dropped.
    assets->errors.clear();
    Ref<Node> root = Node::create();
    for (int copy = 0; copy < 3; ++copy) {  // the same file again: no new line
      Ref<ParticleEmitter> e = ParticleEmitter::create(c.file);
      root->addChild(e);
      EXPECT_EQ(e->file(), c.file);
      EXPECT_EQ(e->definition().maxParticles, 0) << c.file;
    }
    // Two seconds of play. The single line expected below therefore covers running as well as
    // creating: a bad file must not log on each frame.
    frames(*root, 120);
    ASSERT_EQ(assets->errors.size(), 1u) << c.file;
    const std::string& line = assets->errors[0];
    EXPECT_NE(line.find(std::string("\"") + c.file + "\""), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    for (auto& child : root->children()) {
      // The cast holds because this loop has put nothing but emitters under the root.
      auto* e = static_cast<ParticleEmitter*>(child.get());
      EXPECT_EQ(e->emittedCount(), 0u) << c.file;
      // An emitter that can't emit counts as finished straight away, so code that waits for an
      // effect to end isn't held up by a bad file.
      EXPECT_TRUE(e->finished()) << c.file;
    }
  }
}

TEST_F(ParticleFiles, AnOverCapFileIsClampedAndStaysBounded) {
  // The rate of 100000 is exactly the cap and passes as it is. Only maxParticles is adjusted,
  // which is why one error is expected.
  write("flood.plist", plist(
      "<key>maxParticles</key><integer>1000000</integer>\n"
      "<key>emissionRate</key><real>100000</real>\n"
      "<key>lifespan</key><real>10</real>\n"));
  Ref<Node> root = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create("flood.plist");
  root->addChild(e);
  ASSERT_EQ(assets->errors.size(), 1u);
  EXPECT_NE(assets->errors[0].find("\"flood.plist\": line 4: maxParticles 1000000 is above 5000"),
            std::string::npos)
      << assets->errors[0];
  EXPECT_EQ(e->definition().maxParticles, kMaxParticles);
  // At 100000 a second, three frames or 0.05 s bring about 5000 births, enough to fill the room.
  frames(*root, 3);
  EXPECT_EQ(e->aliveCount(), kMaxParticles);
  // In 1000 s about a hundred million births fall due, and the particles already there outlive
  // their 10 s. One refill of 5000 is made, which brings the total to 10000.
  root->tick(1000.0f);  // a long stall: all die, and the work is bounded by the room, not by what fell due
  EXPECT_EQ(e->aliveCount(), kMaxParticles);
  EXPECT_EQ(e->emittedCount(), 2u * kMaxParticles);

  // Definitions in code are held to the same caps.
  EmitterDef big = plain();
  // A number this large would be a huge amount of room if it were used as given. The clamp applies
  // on creation and not just on reading files.
  big.maxParticles = 1 << 30;
  EXPECT_EQ(ParticleEmitter::create(big, "")->definition().maxParticles, kMaxParticles);
}

// ---------------------------------------------------------------------------------------------
// Emission and lifespans

TEST(Emission, CountsFollowRateAndDuration) {
  // The frames of a step add to those before it, while the births are the total so far: in
  // "finite" the second step checks 6 births after 1 + 32 frames.
  struct Step {
    int frames;         // frames run since the previous step
    uint64_t emitted;   // born so far
  };
  struct Case {
    const char* what;
    float rate, duration;
    // A birth is due at each multiple of 1 / rate, starting at 0, as long as it falls before the
    // duration. For the endless case, 90 frames are 1.5 s and 1.5 × 7 = 10.5, so births 0 to 10
    // have come: 11. The steps of that case end halfway between two births, so rounding in the
    // summed frame times can't change the count.
    std::vector<Step> steps;
    bool finishes;
  } cases[] = {
      // Births at 0, 0.1, 0.2 … 1.9 s: 20 in all.
      {"finite", 10, 2, {{1, 1}, {32, 6}, {84, 20}, {300, 20}}, false},
      // A burst: 5 births in the first 3 frames, then nothing.
      {"burst", 100, 0.05f, {{1, 2}, {2, 5}, {60, 5}}, false},
      {"endless", 7, -1, {{90, 11}, {540, 74}, {6000, 774}}, false},
      {"silent endless", 0, -1, {{600, 0}}, false},
      {"nothing asked", 10, 0, {{60, 0}}, true},
  };
  for (auto& c : cases) {
    EmitterDef d = plain();
    d.emissionRate = c.rate;
    d.duration = c.duration;
    // The longest case runs 6630 frames, about 110 s, and makes 774 births. That is within both
    // this lifespan and the room for 1000, so neither deaths nor the cap affect the counts.
    d.lifespan = 3600;  // nobody dies here: alive counts births
    Ref<Node> root = Node::create();
    Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
    root->addChild(e);
    int total = 0;
    for (auto& s : c.steps) {
      frames(*root, s.frames);
      total += s.frames;
      EXPECT_EQ(e->emittedCount(), s.emitted) << c.what << " after " << total << " frames";
      EXPECT_EQ(e->aliveCount(), static_cast<int>(s.emitted)) << c.what;
    }
    // An endless emitter counts as emitting even at rate 0. By the last step, those with a
    // duration have passed it.
    EXPECT_EQ(e->emitting(), c.duration < 0) << c.what;
    // Having stopped emitting isn't enough to be finished: "finite" and "burst" still have living
    // particles. With a duration of 0 there are none to wait for.
    EXPECT_EQ(e->finished(), c.finishes) << c.what;
  }
}

TEST(Emission, NeverMoreAliveThanMaxParticles) {
  EmitterDef d = plain();
  d.maxParticles = 20;
  // The room fills in 0.2 s while each particle lives 0.5 s, so the cap is what limits the births
  // for most of the run.
  d.emissionRate = 100;
  d.lifespan = 0.5f;
  Ref<Node> root = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  root->addChild(e);
  int most = 0;
  for (int i = 0; i < 180; ++i) {
    frames(*root, 1);
    EXPECT_LE(e->aliveCount(), 20);
    most = std::max(most, e->aliveCount());
  }
  // The cap has to be reached as well as respected, or an emitter that hardly emits would pass.
  EXPECT_EQ(most, 20);
  // Dead particles make room again: over 3 s about six generations were born.
  EXPECT_GE(e->emittedCount(), 100u);
  // Six generations of 20 make 120. The bounds allow one generation either way, since the test
  // isn't about the exact moment a freed place is filled.
  EXPECT_LE(e->emittedCount(), 140u);
}

TEST(Lifespan, AParticleLivesExactlyItsLifespan) {
  EmitterDef d = plain();
  d.emissionRate = 1;
  d.duration = 0.5f;  // one birth, at 0
  d.lifespan = 0.5f;
  Ref<Node> root = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  root->addChild(e);
  // 29 frames are 0.483 s, just short of the lifespan.
  frames(*root, 29);
  ASSERT_EQ(e->aliveCount(), 1);
  // The age counts from the moment of birth at 0, so the first frame counts in full.
  EXPECT_NEAR(e->particle(0).age, 29.0f / 60, 1e-4);
  EXPECT_EQ(e->particle(0).life, 0.5f);
  EXPECT_FALSE(e->finished());
  // Steps over frame 30, which falls on 0.5 s itself, where rounding would decide. After 31
  // frames, or 0.517 s, the particle must be gone. With emission over too, the emitter is
  // finished.
  frames(*root, 2);
  EXPECT_EQ(e->aliveCount(), 0);
  EXPECT_TRUE(e->finished());
}

TEST(Lifespan, VarianceSpreadsLivesWithinTheirRange) {
  EmitterDef d = plain();
  d.emissionRate = 200;
  d.duration = 0.5f;  // 100 births
  d.lifespan = 1;
  d.lifespanVariance = 0.5f;
  Ref<Node> root = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  root->addChild(e);
  float shortest = 10, longest = 0;
  int framesRun = 0;
  // The frame limit ends the loop if the emitter never finishes. The check on the number of frames
  // below then fails, rather than the test hanging.
  while (!e->finished() && framesRun < 600) {
    frames(*root, 1);
    ++framesRun;
    for (int i = 0; i < e->aliveCount(); ++i) {
      auto p = e->particle(i);
      EXPECT_GE(p.life, 0.5f);
      EXPECT_LE(p.life, 1.5f);
      // A particle that has outlived its life is removed within the same update, so none is ever
      // seen with an age past it.
      EXPECT_LE(p.age, p.life);
      shortest = std::min(shortest, p.life);
      longest = std::max(longest, p.life);
    }
  }
  EXPECT_EQ(e->emittedCount(), 100u);
  // The shortest and longest lives must come near 0.5 and 1.5. Without this, a variance that was
  // ignored would still pass the range checks above.
  EXPECT_LT(shortest, 0.6f);
  EXPECT_GT(longest, 1.4f);
  // The last birth is just before 0.5 s and lives at most 1.5 s.
  EXPECT_LE(framesRun, 121);
  // The last birth, at 0.495 s, can live until 1.995 s, which is within 120 frames, and one more
  // is allowed for rounding. The lower bound of 90 frames is 1.5 s.
  EXPECT_GE(framesRun, 90);
}

// ---------------------------------------------------------------------------------------------
// Motion, space and drawing

TEST(Motion, ParticlesMoveGrowTurnAndFadeAsDefined) {
  // Each case changes a plain emitter placed at (200, 200), runs it and looks at its one particle.
  // Speed 100 over 60 frames adds 100 px. Gravity of -100 over one second adds half of that, -50,
  // so y is 150; its tolerance is wider because the motion is worked out in steps. The radial case
  // adds 10 from its speed and 50 from the push: 260.
  struct Case {
    const char* what;
    std::function<void(EmitterDef&)> set;
    int frames;
    std::function<void(const ParticleEmitter::ParticleView&)> check;
  } cases[] = {
      {"speed along angle 0", [](EmitterDef& d) { d.speed = 100; d.angle = 0; }, 60,
       [](auto& p) { EXPECT_NEAR(p.position.x, 300, 0.01); EXPECT_NEAR(p.position.y, 200, 0.01); }},
      {"angle 90 is up", [](EmitterDef& d) { d.speed = 100; d.angle = 90; }, 60,
       [](auto& p) { EXPECT_NEAR(p.position.x, 200, 0.01); EXPECT_NEAR(p.position.y, 300, 0.01); }},
      {"angle in degrees", [](EmitterDef& d) { d.speed = 50; d.angle = 180; }, 60,
       [](auto& p) { EXPECT_NEAR(p.position.x, 150, 0.01); EXPECT_NEAR(p.position.y, 200, 0.01); }},
      {"gravity", [](EmitterDef& d) { d.gravity = {0, -100}; }, 60,
       [](auto& p) { EXPECT_NEAR(p.position.x, 200, 0.01); EXPECT_NEAR(p.position.y, 150, 1.5); }},
      {"radial pushes away",
       [](EmitterDef& d) { d.speed = 10; d.angle = 0; d.radialAccel = 100; }, 60,
       [](auto& p) { EXPECT_NEAR(p.position.x, 260, 1.5); EXPECT_NEAR(p.position.y, 200, 0.01); }},
      {"tangential turns anticlockwise",
       [](EmitterDef& d) { d.speed = 100; d.angle = 0; d.tangentialAccel = 200; }, 60,
       [](auto& p) { EXPECT_GT(p.position.y, 230); EXPECT_LT(p.position.x, 300); }},
      {"offset birth point", [](EmitterDef& d) { d.positionOffset = {-30, 12}; }, 5,
       [](auto& p) { EXPECT_NEAR(p.position.x, 170, 1e-3); EXPECT_NEAR(p.position.y, 212, 1e-3); }},
      {"size start to end",
       [](EmitterDef& d) { d.lifespan = 1; d.startSize = 10; d.endSize = 30; }, 30,
       [](auto& p) { EXPECT_NEAR(p.size, 20, 0.05); }},
      {"negative end size keeps the start size",
       [](EmitterDef& d) { d.lifespan = 1; d.startSize = 10; d.endSize = -1; }, 30,
       [](auto& p) { EXPECT_EQ(p.size, 10); }},
      {"colour start to end",
       [](EmitterDef& d) {
         // A life of 1 s puts frame 30 at the midpoint, so each changing channel should be at 0.5.
         d.lifespan = 1;
         d.startColor = {1, 0, 0, 1};
         d.endColor = {0, 0, 1, 0};
       },
       30,
       [](auto& p) {
         EXPECT_NEAR(p.color.r, 0.5, 0.01);
         EXPECT_NEAR(p.color.b, 0.5, 0.01);
         EXPECT_NEAR(p.color.a, 0.5, 0.01);
       }},
      {"negative end channel keeps its start",
       [](EmitterDef& d) {
         d.lifespan = 1;
         d.startColor = {0.2f, 0.4f, 0.6f, 1};
         // Blue alone has an end value of its own and is halfway from 0.6 to 0, at 0.3. The
         // negative channels must stay as they started, alpha included.
         d.endColor = {-1, -1, 0, -1};
       },
       30,
       [](auto& p) {
         EXPECT_NEAR(p.color.r, 0.2, 1e-4);
         EXPECT_NEAR(p.color.g, 0.4, 1e-4);
         EXPECT_NEAR(p.color.b, 0.3, 0.01);
         EXPECT_NEAR(p.color.a, 1, 1e-4);
       }},
      {"rotation and spin", [](EmitterDef& d) { d.rotation = 10; d.spin = 90; }, 60,
       [](auto& p) { EXPECT_NEAR(p.rotation, 100, 0.01); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmitterDef d = plain();
    d.emissionRate = 1;
    d.duration = 0.5f;  // one particle, born at 0
    // Applied after the shared settings so that a case can replace them, such as the lifespan of
    // 100 by one of 1 where a change over life is being measured.
    c.set(d);
    Ref<Node> root = Node::create();
    Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
    // Set before the first tick, because the particle is born in that tick at the place the
    // emitter then has.
    e->setPosition(200, 200);
    root->addChild(e);
    frames(*root, c.frames);
    ASSERT_EQ(e->aliveCount(), 1);
    c.check(e->particle(0));
  }
}

TEST(Motion, VariancesSpreadDirectionAndBirthPoint) {
  EmitterDef d = plain();
  d.emissionRate = 400;
  d.duration = 0.5f;
  d.speed = 100;
  d.angle = 270;
  d.angleVariance = 10;
  d.positionVariance = {30, 5};
  Ref<Node> root = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  root->addChild(e);
  // At 400 births a second, one frame covers those at 0, 2.5 ms and so on up to 15 ms: seven
  // particles.
  frames(*root, 1);
  // Just born (at most a frame of travel, 1.7 px): the birth points fill ±30 by ±5.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int i = 0; i < e->aliveCount(); ++i) {
    Vec2 p = e->particle(i).position;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // The outer limits leave a little over ±30 for the sideways travel of particles that already
  // move.
  EXPECT_GE(minX, -32.f);
  EXPECT_LE(maxX, 32.f);
  // The inner limits demand real spread: a variance taken as a full width, ±15, would fail here.
  EXPECT_LT(minX, -20.f);
  EXPECT_GT(maxX, 20.f);
  // Falling at 100 px a second for one frame adds up to 1.7 px below the -5. Nothing moves up, so
  // the upper limit has no such allowance.
  EXPECT_GE(minY, -7.f);
  EXPECT_LE(maxY, 5.f);
  // Directions: track each particle's travel over the next frames.
  frames(*root, 29);
  std::vector<Vec2> before;
  for (int i = 0; i < e->aliveCount(); ++i) before.push_back(e->particle(i).position);
  frames(*root, 1);  // nothing dies and nothing is born here: the order holds
  float lo = 360, hi = 0;
  for (int i = 0; i < e->aliveCount(); ++i) {
    Vec2 step = e->particle(i).position - before[static_cast<size_t>(i)];
    // atan2 gives -180 to 180, so straight down comes out as -90. Adding 360 makes it 270, which
    // can be compared with the angle in the definition.
    float deg = std::atan2(step.y, step.x) * 180 / 3.14159265f + 360;
    lo = std::min(lo, deg), hi = std::max(hi, deg);
  }
  // 270 ± 10 is 260 to 280, with 0.1 for rounding. The next two checks require directions close to
  // both ends.
  EXPECT_GE(lo, 259.9f);
  EXPECT_LE(hi, 280.1f);
  EXPECT_LT(lo, 262.f);
  EXPECT_GT(hi, 278.f);
}

// Quad centre and the two half-side vectors, from its four corners.
struct QuadShape {
  // The side vectors run from the centre to the middle of the right and upper edges, so their
  // lengths are half the quad's sides and their directions show its turn.
  Vec2 centre, right, up;
};
QuadShape shapeOf(const DrawList& list, size_t quad) {
  // Four vertices per quad, in the order bottom left, bottom right, top left, top right.
  const QuadVertex* v = &list.vertices()[quad * 4];
  Vec2 bl{v[0].x, v[0].y}, br{v[1].x, v[1].y}, tl{v[2].x, v[2].y}, tr{v[3].x, v[3].y};
  // The middle of a diagonal is the centre however the quad is turned. Corners (100, 110) and
  // (120, 130) of an upright quad give centre (110, 120), right (10, 0) and up (0, 10).
  return {(bl + tr) * 0.5f, (br - bl) * 0.5f, (tl - bl) * 0.5f};
}

TEST(Space, ParticlesStayWhereTheyWereBornWhenTheEmitterMoves) {
  EmitterDef d = plain();  // one birth a second, standing still
  d.emissionRate = 1;
  d.startSize = 20;
  Ref<Node> layer = Node::create();
  // An offset on the parent separates the two spaces: particle positions are in the layer's space,
  // drawn quads in the world's.
  layer->setPosition(10, 20);
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  e->setPosition(100, 100);
  layer->addChild(e);
  // The first particle is born in this frame, with the emitter still at (100, 100).
  frames(*layer, 1);
  e->setPosition(500, 500);
  // 61 frames in all, just past 1 s, so the second birth has come, at the new place.
  frames(*layer, 60);
  ASSERT_EQ(e->aliveCount(), 2);
  // A set, because the order in which particles are kept isn't part of what is tested. The
  // particles stand still, so their coordinates can be compared exactly.
  std::set<std::pair<float, float>> where;
  for (int i = 0; i < 2; ++i) where.insert({e->particle(i).position.x, e->particle(i).position.y});
  EXPECT_EQ(where, (std::set<std::pair<float, float>>{{100, 100}, {500, 500}}));

  DrawList list;
  layer->visit(list, Affine{});
  ASSERT_EQ(list.quadCount(), 2u);
  std::set<std::pair<float, float>> drawn;
  for (size_t q = 0; q < 2; ++q) {
    QuadShape s = shapeOf(list, q);
    drawn.insert({s.centre.x, s.centre.y});
    EXPECT_NEAR(s.right.x, 10, 1e-4);  // 20 px side, untextured: the whole square
    EXPECT_NEAR(s.up.y, 10, 1e-4);
  }
  // The two positions moved by the layer's (10, 20).
  EXPECT_EQ(drawn, (std::set<std::pair<float, float>>{{110, 120}, {510, 520}}));
}

TEST(Space, TheEmittersScaleAndRotationApplyToMotionAndSize) {
  EmitterDef d = plain();
  d.emissionRate = 1;
  d.duration = 0.5f;
  d.speed = 100;
  d.angle = 0;
  d.startSize = 20;
  struct Case {
    const char* what;
    float sx, sy, turn, particleTurn;
    // Unscaled, the particle travels 100 px to x = 400. A scale of (2, 3) doubles that to 500 and
    // stretches the half sides from 10 to 20 and 30. Turning the emitter by 90 sends the particle
    // down to y = 200 and turns its quad as well, while turning the particle alone leaves its path
    // as it was.
    Vec2 at;            // particle centre after 1 s, world
    Vec2 right, up;     // half-side vectors of its quad
  } cases[] = {
      {"plain", 1, 1, 0, 0, {400, 300}, {10, 0}, {0, 10}},
      {"per-axis scale", 2, 3, 0, 0, {500, 300}, {20, 0}, {0, 30}},
      {"uniform scale", 0.5f, 0.5f, 0, 0, {350, 300}, {5, 0}, {0, 5}},
      {"emitter turned clockwise", 1, 1, 90, 0, {300, 200}, {0, -10}, {10, 0}},
      {"particle turned clockwise", 1, 1, 0, 90, {400, 300}, {0, -10}, {10, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, so that one case's turn doesn't carry over into the next.
    EmitterDef dc = d;
    dc.rotation = c.particleTurn;
    Ref<Node> layer = Node::create();
    Ref<ParticleEmitter> e = ParticleEmitter::create(dc, "");
    e->setPosition(300, 300);
    e->setScale(c.sx, c.sy);
    e->setRotation(c.turn);
    layer->addChild(e);
    frames(*layer, 60);
    DrawList list;
    layer->visit(list, Affine{});
    ASSERT_EQ(list.quadCount(), 1u);
    QuadShape s = shapeOf(list, 0);
    EXPECT_NEAR(s.centre.x, c.at.x, 1e-2);
    EXPECT_NEAR(s.centre.y, c.at.y, 1e-2);
    EXPECT_NEAR(s.right.x, c.right.x, 1e-3);
    EXPECT_NEAR(s.right.y, c.right.y, 1e-3);
    EXPECT_NEAR(s.up.x, c.up.x, 1e-3);
    EXPECT_NEAR(s.up.y, c.up.y, 1e-3);
    // The layer has no transform of its own, so the position the emitter reports and the drawn
    // centre must be the same point.
    EXPECT_NEAR(e->particle(0).position.x, c.at.x, 1e-2);
    EXPECT_NEAR(e->particle(0).position.y, c.at.y, 1e-2);
  }
}

TEST(Drawing, OneBatchPerEmitterWithColourAndBlend) {
  // Declared first and so destroyed last: the emitters are released before the texture cache is
  // cleared.
  AssetsFolder assets(SALON_TEST_ASSETS_DIR);
  EmitterDef d = plain();
  d.texture = "particle_glint.png";
  d.additiveBlend = true;
  d.emissionRate = 1000;
  d.duration = 0.05f;  // 50 particles
  d.startColor = {1, 0.5f, 0, 0.8f};
  // The same colour at both ends keeps the bytes checked below independent of age.
  d.endColor = d.startColor;
  Ref<Node> layer = Node::create();
  Ref<ParticleEmitter> glow = ParticleEmitter::create(d, "");
  layer->addChild(glow);
  EmitterDef plainSquares = plain();
  plainSquares.emissionRate = 1000;
  plainSquares.duration = 0.02f;  // 20 particles
  Ref<ParticleEmitter> squares = ParticleEmitter::create(plainSquares, "");
  squares->setOpacity(128);
  layer->addChild(squares);
  // Five frames are 0.083 s, past both durations, so all 50 and all 20 particles are born.
  frames(*layer, 5);

  DrawList list;
  layer->visit(list, Affine{});
  // The emitters differ in both page and blend, so they can't share a batch. The batches come in
  // the order the emitters were added.
  ASSERT_EQ(list.batches().size(), 2u);
  const Texture* glint = TextureCache::instance().get("particle_glint.png");
  ASSERT_TRUE(glint->valid());
  ASSERT_NE(glint->page, nullptr);
  EXPECT_EQ(list.batches()[0].page, glint->page);
  EXPECT_EQ(list.batches()[0].blend, BlendMode::Additive);
  EXPECT_EQ(list.batches()[0].quadCount, 50u);
  // Particles without a texture are drawn as plain coloured squares, with no page.
  EXPECT_EQ(list.batches()[1].page, nullptr);
  EXPECT_EQ(list.batches()[1].blend, BlendMode::Normal);
  EXPECT_EQ(list.batches()[1].quadCount, 20u);
  const QuadVertex& first = list.vertices()[0];
  EXPECT_EQ(first.color.r, 255);
  // Half of 255 is 127.5, rounded up to 128. The alpha of 0.8 gives 204.
  EXPECT_EQ(first.color.g, 128);
  EXPECT_EQ(first.color.b, 0);
  EXPECT_EQ(first.color.a, 204);
  // The first 50 quads of four vertices belong to the textured emitter, so this is the first
  // vertex of the squares.
  EXPECT_EQ(list.vertices()[50 * 4].color.a, 128);  // the node's opacity scales the alpha
  // Texture coordinates run over the picture's trimmed part on its page, and the quad covers
  // just that part.
  float pw = static_cast<float>(glint->page->width), ph = static_cast<float>(glint->page->height);
  EXPECT_FLOAT_EQ(first.u, static_cast<float>(glint->pageX) / pw);
  // The first vertex is the bottom left one, and v grows downwards on the page, so it takes the
  // lower edge of the trimmed part. Vertex 3 is the top right corner and takes the upper edge.
  EXPECT_FLOAT_EQ(first.v, static_cast<float>(glint->pageY + glint->trimHeight) / ph);
  EXPECT_FLOAT_EQ(list.vertices()[3].u, static_cast<float>(glint->pageX + glint->trimWidth) / pw);
  EXPECT_FLOAT_EQ(list.vertices()[3].v, static_cast<float>(glint->pageY) / ph);
  QuadShape s = shapeOf(list, 0);
  // A particle's size refers to the whole picture, transparent border included. The quad gets just
  // the trimmed share: a picture trimmed to half its pixel width would be drawn 10 px wide at size
  // 20.
  float side = 20.0f * static_cast<float>(glint->trimWidth) /
               static_cast<float>(glint->width * glint->density);
  EXPECT_NEAR(s.right.x * 2, side, 1e-3);

  // Invisible, transparent or scaled to nothing: no quads at all.
  for (auto hide : std::vector<std::function<void()>>{
           [&] { glow->setVisible(false), squares->setVisible(false); },
           [&] { glow->setOpacity(0), squares->setOpacity(0); },
           [&] { glow->setScale(0), squares->setScale(0, 1); }}) {
    // Everything is put back before each way of hiding, so that each is tested alone. One of the
    // scales is 0 on a single axis, which is enough to leave nothing to draw.
    glow->setVisible(true), squares->setVisible(true);
    glow->setOpacity(255), squares->setOpacity(255);
    glow->setScale(1), squares->setScale(1);
    hide();
    DrawList none;
    layer->visit(none, Affine{});
    EXPECT_EQ(none.quadCount(), 0u);
  }
}

// A core is drawn right over its own particle, with the particle's centre, size and turn, in
// its own colour (not the particle's tint) at the particle's fading alpha; both pictures share
// a page, so the emitter stays one batch. A core picture that is missing leaves the particles.
TEST(Drawing, ACoreGoesOverEachParticleInItsOwnColourInTheSameBatch) {
  AssetsFolder assets(SALON_TEST_ASSETS_DIR);
  EmitterDef d = plain();
  d.texture = "particle_star.png";
  d.coreTexture = "particle_star_core.png";
  d.coreColor = {1, 1, 0.9f, 0.5f};
  d.emissionRate = 1000;
  d.duration = 0.03f;  // 30 particles
  d.rotation = 30;
  d.startColor = {0.9f, 0.3f, 0.6f, 0.8f};
  // The colour channels keep their start values while alpha falls to 0, so the tint can be checked
  // exactly at any age.
  d.endColor = {-1, -1, -1, 0};
  d.lifespan = 2;
  Ref<Node> layer = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "");
  e->setPosition(200, 300);
  layer->addChild(e);
  e->setOpacity(204);
  frames(*layer, 60);  // a second: each particle is about half faded

  const Texture* star = TextureCache::instance().get("particle_star.png");
  const Texture* core = TextureCache::instance().get("particle_star_core.png");
  ASSERT_TRUE(star->valid() && core->valid());
  ASSERT_EQ(e->coreTexture(), core);
  // Sharing a page is what allows the single batch below. If the pictures were packed onto
  // different pages, the draw list would have to switch between them.
  ASSERT_EQ(star->page, core->page) << "the star and its core belong on one page";
  DrawList list;
  layer->visit(list, Affine{});
  ASSERT_EQ(e->aliveCount(), 30);
  ASSERT_EQ(list.quadCount(), 60u);
  ASSERT_EQ(list.batches().size(), 1u);
  EXPECT_EQ(list.batches()[0].page, star->page);
  float pw = static_cast<float>(core->page->width);
  for (size_t i = 0; i < 30; ++i) {
    // Quads come in pairs, a particle's body and then its core, so each particle takes eight
    // vertices.
    const QuadVertex* body = &list.vertices()[i * 8];
    const QuadVertex* heart = body + 4;
    // The particle keeps its tint; the core its own colour, at the particle's alpha by its own.
    EXPECT_EQ(body[0].color.r, 230);
    EXPECT_EQ(body[0].color.g, 77);
    EXPECT_EQ(heart[0].color.r, 255);
    EXPECT_EQ(heart[0].color.b, 230);
    // The core's alpha of 0.5 multiplies the particle's current alpha, which has the fade and the
    // node's opacity in it already. Both are rounded to whole bytes, hence the tolerance of 1.
    EXPECT_NEAR(heart[0].color.a, body[0].color.a * 0.5, 1.0);
    // Unfaded, the alpha would be 0.8 × 204, about 163. After about half of the 2 s it is near 82,
    // and the limit of 0.6 stands at 98.
    EXPECT_LT(body[0].color.a, 0.8 * 204 * 0.6) << "half faded";
    EXPECT_FLOAT_EQ(heart[0].u, static_cast<float>(core->pageX) / pw);
    QuadShape b = shapeOf(list, i * 2), c = shapeOf(list, i * 2 + 1);
    // Both pictures are 64 px squares trimmed around the centre: the same centre and turn,
    // the core's side as much smaller as its trimmed part.
    EXPECT_NEAR(c.centre.x, b.centre.x, 0.5);
    EXPECT_NEAR(c.centre.y, b.centre.y, 0.5);
    float ratio = static_cast<float>(core->trimWidth) / static_cast<float>(star->trimWidth);
    EXPECT_LT(ratio, 0.6f);
    EXPECT_NEAR(std::hypot(c.right.x, c.right.y), std::hypot(b.right.x, b.right.y) * ratio, 0.05);
    EXPECT_NEAR(std::atan2(c.right.y, c.right.x), std::atan2(b.right.y, b.right.x), 1e-3);
    // Rotation is clockwise while atan2 counts anticlockwise, so a turn of 30 reads as -30
    // degrees.
    EXPECT_NEAR(std::atan2(b.right.y, b.right.x), -30 * std::numbers::pi / 180, 1e-3);
  }

  // A core that cannot be found: the particles alone.
  EmitterDef lost = d;
  lost.coreTexture = "no_such_core.png";
  Ref<ParticleEmitter> alone = ParticleEmitter::create(lost, "");
  Ref<Node> other = Node::create();
  other->addChild(alone);
  frames(*other, 10);
  DrawList only;
  other->visit(only, Affine{});
  EXPECT_GT(alone->aliveCount(), 0);
  // One quad per particle, so the missing core neither removes the particles nor leaves empty
  // quads in its place.
  EXPECT_EQ(only.quadCount(), static_cast<size_t>(alone->aliveCount()));
}

// ---------------------------------------------------------------------------------------------
// Finishing

TEST(Finishing, AFinishedEmitterStaysButCostsNoUpdateAndDrawsNothing) {
  EmitterDef d = plain();
  d.emissionRate = 50;
  d.duration = 0.2f;
  d.lifespan = 0.3f;
  Ref<Node> layer = Node::create();
  Ref<ParticleEmitter> e = ParticleEmitter::create(d, "burst.plist");
  layer->addChild(e);
  // A third of a second: emission is over and the first particles have died at 0.3 s, but the
  // later ones still live.
  frames(*layer, 20);
  EXPECT_GT(e->aliveCount(), 0);
  DrawList during;
  layer->visit(during, Affine{});
  EXPECT_GT(during.quadCount(), 0u);
  EXPECT_FALSE(e->finished());

  frames(*layer, 20);  // 0.67 s: the last birth (0.18 s) died at 0.48 s
  ASSERT_TRUE(e->finished());
  EXPECT_FALSE(e->emitting());
  EXPECT_EQ(e->aliveCount(), 0);
  uint64_t updates = e->updatesRun();
  double clock = e->elapsed();
  // The last death at 0.48 s falls in the 29th frame, so about 29 updates are enough. Without
  // stopping by itself, the emitter would have counted 40 by now.
  EXPECT_LE(updates, 30u);
  frames(*layer, 600);
  // 600 more ticks pass over the emitter without running its update, and its clock stands still
  // too.
  EXPECT_EQ(e->updatesRun(), updates);
  EXPECT_EQ(e->elapsed(), clock);
  // A finished emitter isn't removed from its parent, so whoever added it can still find it and
  // has to take it away.
  ASSERT_EQ(layer->children().size(), 1u);
  EXPECT_EQ(layer->children()[0].get(), e.get());
  DrawList after;
  layer->visit(after, Affine{});
  EXPECT_EQ(after.quadCount(), 0u);
  EXPECT_TRUE(after.batches().empty());
}

// ---------------------------------------------------------------------------------------------
// Seeding

// Every number an emitter's particles show after a second.
std::vector<float> fingerprint(const ParticleEmitter& e) {
  std::vector<float> out;
  for (int i = 0; i < e.aliveCount(); ++i) {
    auto p = e.particle(i);
    // The numbers are compared exactly between runs, not within a tolerance, because the same seed
    // must give the same arithmetic.
    out.insert(out.end(), {p.position.x, p.position.y, p.size, p.rotation, p.color.r, p.color.g,
                           p.color.b, p.color.a, p.life});
  }
  return out;
}

// Variance on most properties, so a difference in the random sequence shows in many numbers. The
// room of 200 is well above the 60 or so births in a second, so the cap plays no part.
EmitterDef randomDef() {
  EmitterDef d;
  d.maxParticles = 200;
  d.emissionRate = 60;
  d.lifespan = 2;
  d.lifespanVariance = 1;
  d.angleVariance = 180;
  d.speedVariance = 50;
  d.startSizeVariance = 5;
  d.startColorVariance = {0.5f, 0.5f, 0.5f, 0};
  d.spinVariance = 90;
  d.positionVariance = {20, 20};
  return d;
}

// Two emitters made under the installed front end, after a second of play.
std::pair<std::vector<float>, std::vector<float>> session() {
  // Both emitters have the same definition and the same play time, so any difference between them
  // must come from their seeds.
  Ref<Node> layer = Node::create();
  Ref<ParticleEmitter> a = ParticleEmitter::create(randomDef(), "");
  Ref<ParticleEmitter> b = ParticleEmitter::create(randomDef(), "");
  layer->addChild(a);
  layer->addChild(b);
  frames(*layer, 60);
  return {fingerprint(*a), fingerprint(*b)};
}

class OtherSeed : public headless::HeadlessGame {
 public:
  using HeadlessGame::HeadlessGame;
  // The seed is the one thing changed from the usual headless game.
  uint32_t randomSeed() override { return 777; }
};

TEST(Seeding, TheSameSeedRepeatsExactlyAndEachEmitterHasItsOwn) {
  std::pair<std::vector<float>, std::vector<float>> first, second, other;
  {
    // The braces end each game before the next is made, so each session begins with a new front
    // end of its own.
    headless::HeadlessGame game({768, 1024}, SALON_TEST_ASSETS_DIR);
    first = session();
  }
  {
    headless::HeadlessGame game({768, 1024}, SALON_TEST_ASSETS_DIR);
    second = session();
  }
  {
    OtherSeed game({768, 1024}, SALON_TEST_ASSETS_DIR);
    other = session();
  }
  // Two empty lists would be equal and prove nothing.
  ASSERT_FALSE(first.first.empty());
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  EXPECT_NE(first.first, first.second) << "two emitters of one session must not share a sequence";
  EXPECT_NE(first.first, other.first) << "the platform's seed must matter";

  // Without a front end the sequence is fixed as well.
  setPlatform(nullptr);
  auto lone = [] {
    Ref<ParticleEmitter> e = ParticleEmitter::create(randomDef(), "");
    // Updated directly, without a parent or a tick, in two steps of half a second.
    e->update(0.5f);
    e->update(0.5f);
    return fingerprint(*e);
  };
  // Each new emitter takes the next seed, so the count has to start over before the second run for
  // it to repeat the first.
  resetRandomSeeds();
  auto a = lone();
  resetRandomSeeds();
  EXPECT_EQ(lone(), a);
}

// ---------------------------------------------------------------------------------------------
// The effects the game ships

class ShippedEffects : public ::testing::Test {
 protected:
  // Built anew for each test, so its error list covers that test's files alone.
  AssetsFolder assets{SALON_TEST_ASSETS_DIR};

  // Plays the file at (375, 512) for `seconds`, calling `look` after every frame.
  Ref<ParticleEmitter> play(const char* file, double seconds,
                            const std::function<void(ParticleEmitter&)>& look = {}) {
    layer = Node::create();
    Ref<ParticleEmitter> e = ParticleEmitter::create(file);
    e->setPosition(375, 512);
    layer->addChild(e);
    // Rounded to whole frames, so 20 s are 1200 ticks even if the product falls just short.
    int n = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < n; ++i) {
      frames(*layer, 1);
      if (look) look(*e);
    }
    // The shipped files must load without a single error. The message is put together only when
    // the check fails, and then the list has a first entry.
    EXPECT_TRUE(assets.errors.empty()) << assets.errors.front();
    return e;
  }
  // A member, so that the emitter returned by play still has its parent while the test looks at
  // it. Being declared after the assets, it is destroyed before them.
  Ref<Node> layer;
};

TEST_F(ShippedEffects, ShowerIsAnEndlessNarrowConeOfSmallBlueWhiteDropsFalling) {
  int most = 0;
  // The e inside the callback is the emitter being played. The outer one has no value until play
  // returns.
  Ref<ParticleEmitter> e = play("waterShowerHead_SD.plist", 20, [&](ParticleEmitter& e) {
    most = std::max(most, e.aliveCount());
    for (int i = 0; i < e.aliveCount(); ++i) {
      auto p = e.particle(i);
      Vec2 off = p.position - Vec2{375, 512};
      EXPECT_LT(off.y, 8.0f) << "drops fall";
      if (off.y < -60) {
        // The allowed width grows with depth: 200 px below the head a drop may be 12 + 50 = 62 px
        // to the side. The first 60 px are left out.
        EXPECT_LT(std::fabs(off.x), 12 + 0.25f * -off.y) << "a narrow cone";
      }
      EXPECT_LE(p.size, 20.0f) << "small drops, beside a face of 300 px";
      EXPECT_GE(p.color.b, 0.95f);
      EXPECT_GE(p.color.g, 0.75f);
      EXPECT_GE(p.color.r, 0.55f);
      EXPECT_LE(p.color.r, p.color.b) << "blue-white, not warm";
    }
  });
  EXPECT_FALSE(e->finished());
  EXPECT_TRUE(e->emitting());
  EXPECT_GT(e->aliveCount(), 30);
  EXPECT_LE(most, e->definition().maxParticles);
  EXPECT_LT(e->definition().gravity.y, 0);
  EXPECT_FALSE(e->definition().additiveBlend);
  EXPECT_TRUE(TextureCache::instance().get(e->definition().texture)->valid());
  // It reaches well down the face: the lowest drops are 200 px or more below the head.
  float lowest = 0;
  for (int i = 0; i < e->aliveCount(); ++i)
    lowest = std::min(lowest, e->particle(i).position.y - 512);
  EXPECT_LT(lowest, -200);
}

TEST_F(ShippedEffects, ShineIsABurstOfColouredStarsOverTheFace) {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  int most = 0, finishedAfter = 0, frame = 0, aliveAtASecond = 0;
  std::vector<ColorF> colours;
  Ref<ParticleEmitter> e = play("Car_Clean_Shinnig_Particle.plist", 2, [&](ParticleEmitter& e) {
    ++frame;
    if (e.finished() && !finishedAfter) finishedAfter = frame;
    most = std::max(most, e.aliveCount());
    if (frame == 60) aliveAtASecond = e.aliveCount();
    for (int i = 0; i < e.aliveCount(); ++i) {
      auto p = e.particle(i);
      minX = std::min(minX, p.position.x), maxX = std::max(maxX, p.position.x);
      minY = std::min(minY, p.position.y), maxY = std::max(maxY, p.position.y);
      EXPECT_GE(p.color.r, 0.9f) << "no brown";
      if (p.age < 0.05f) colours.push_back(p.color);
    }
  });
  EXPECT_TRUE(e->finished());
  EXPECT_GE(finishedAfter, 72) << "1.2 to 1.5 s";
  EXPECT_LE(finishedAfter, 90) << "1.2 to 1.5 s";
  EXPECT_GE(most, 30);
  EXPECT_GE(aliveAtASecond, 10) << "still shining after a second";
  float spread = 0;
  for (auto& a : colours)
    for (auto& b : colours)
      spread = std::max(spread, std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b));
  EXPECT_GT(spread, 0.5f) << "stars of different colours";
  // Normal blend: added light would wash out to cream on her pale skin.
  EXPECT_FALSE(e->definition().additiveBlend);
  EXPECT_EQ(e->definition().texture, "particle_star.png");
  EXPECT_TRUE(TextureCache::instance().get(e->definition().texture)->valid());
  // Over the face (x 220…520, y 280…630 on the canvas), not beyond it.
  EXPECT_GE(minX, 210);
  EXPECT_LE(maxX, 530);
  EXPECT_LT(minX, 260);
  EXPECT_GT(maxX, 480);
  EXPECT_GE(minY, 270);
  EXPECT_LE(maxY, 640);
  EXPECT_LT(minY, 320);
  EXPECT_GT(maxY, 590);
}

TEST_F(ShippedEffects, StarsAreAShortBurstOfColouredStars) {
  std::vector<ColorF> colours;
  int finishedAfter = 0, frame = 0;
  Ref<ParticleEmitter> e = play("star_1.plist", 2, [&](ParticleEmitter& e) {
    ++frame;
    if (e.finished() && !finishedAfter) finishedAfter = frame;
    // One sample early in the burst, at 0.13 s, while the stars are still alive.
    if (frame == 8)
      for (int i = 0; i < e.aliveCount(); ++i) colours.push_back(e.particle(i).color);
  });
  EXPECT_TRUE(e->finished());
  EXPECT_GT(finishedAfter, 20);
  // 105 frames are 1.75 s, which leaves time before the 2 s of play are over.
  EXPECT_LE(finishedAfter, 105);
  EXPECT_GE(e->emittedCount(), 10u);
  ASSERT_GE(colours.size(), 10u);
  // The largest difference between any two stars, summed over red, green and blue. Stars of a
  // single colour would give about 0.
  float spread = 0;
  for (auto& a : colours)
    for (auto& b : colours)
      spread = std::max(spread, std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b));
  EXPECT_GT(spread, 0.4f) << "stars of different colours";
  EXPECT_TRUE(TextureCache::instance().get(e->definition().texture)->valid());
}

// ---------------------------------------------------------------------------------------------
// The headless dump

TEST(Dump, ShowsEmittersWithTheirFileAndLiveParticles) {
  headless::HeadlessGame game({768, 1024}, SALON_TEST_ASSETS_DIR);
  ASSERT_TRUE(game.launch());
  ASSERT_TRUE(game.screenLayer());
  Ref<ParticleEmitter> e = ParticleEmitter::create("star_1.plist");
  e->setName("Star_Particle");
  e->setPosition(400, 500);
  game.screenLayer()->addChild(e);
  game.wait(0.1);
  ASSERT_GT(e->aliveCount(), 0);
  std::string dump = game.dumpJson();
  // The live count is read after the same wait as the dump, with no time passing between them. The
  // comma at the end closes the number, so a count of 1 can't match 12.
  std::string expected = "{\"name\": \"Star_Particle\", \"kind\": \"particles\", \"picture\": null, "
                         "\"file\": \"star_1.plist\", \"alive\": " +
                         std::to_string(e->aliveCount()) + ",";
  EXPECT_NE(dump.find(expected), std::string::npos) << dump;
  game.wait(2);
  // The burst is over by now, yet the emitter is still listed with its file and a count of 0,
  // since finishing doesn't take it out of the tree.
  EXPECT_NE(game.dumpJson().find("\"file\": \"star_1.plist\", \"alive\": 0,"), std::string::npos);
}

}  // namespace
