#include "engine/plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/log.h"

namespace stage {

double PlistValue::number() const {
  if (type == Type::Real) return real;
  if (type == Type::Integer) return static_cast<double>(integer);
  return 0;
}

const PlistValue* PlistValue::find(std::string_view key) const {
  if (type != Type::Dict) return nullptr;
  // A linear scan in file order; dict() refuses repeated keys, so the first match is the only one.
  for (auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

std::string PlistValue::typeName() const {
  switch (type) {
    case Type::String: return "string";
    case Type::Real: return "real";
    case Type::Integer: return "integer";
    case Type::Bool: return "boolean";
    case Type::Array: return "array";
    case Type::Dict: return "dict";
    case Type::Unsupported: break;
  }
  return text;
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view xml) {
    // Offsets are collected in ascending order, which the binary search in lineAt relies on.
    for (size_t i = 0; i < xml.size(); ++i)
      if (xml[i] == '\n') newlines_.push_back(static_cast<ptrdiff_t>(i));
  }

  int lineAt(ptrdiff_t offset) const {
    if (offset < 0) return 0;
    auto it = std::lower_bound(newlines_.begin(), newlines_.end(), offset);
    return static_cast<int>(it - newlines_.begin()) + 1;
  }
  int lineOf(const pugi::xml_node& n) const { return lineAt(n.offset_debug()); }

  bool fail(const pugi::xml_node& n, const std::string& why) {
    error = format("line %d: %s", lineOf(n), why.c_str());
    return false;
  }

  bool value(const pugi::xml_node& n, PlistValue& out, int depth) {
    if (depth > kMaxPlistDepth) return fail(n, format("nested deeper than %d levels", kMaxPlistDepth));
    out.line = lineOf(n);
    std::string_view name = n.name();
    if (name == "dict") {
      out.type = PlistValue::Type::Dict;
      return dict(n, out, depth);
    }
    if (name == "array") {
      out.type = PlistValue::Type::Array;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (blank(c)) continue;
        if (!element(c)) return false;
        out.items.emplace_back();
        if (!value(c, out.items.back(), depth + 1)) return false;
      }
      return true;
    }
    if (name == "true" || name == "false") {
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (!blank(c)) return fail(n, "<" + std::string(name) + "/> holds something");
      out.type = PlistValue::Type::Bool;
      out.boolean = name == "true";
      return true;
    }
    if (name == "string") {
      if (!onlyText(n)) return false;
      out.type = PlistValue::Type::String;
      out.text = textOf(n);
      return true;
    }
    if (name == "integer") {
      if (!onlyText(n)) return false;
      std::string t = trimmed(textOf(n));
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(t.c_str(), &end, 10);
      if (t.empty() || *end != '\0')
        return fail(n, "integer " + quote(t) + " is not a whole number");
      if (errno == ERANGE) return fail(n, "integer " + quote(t) + " is out of range (64 bits)");
      out.type = PlistValue::Type::Integer;
      out.integer = v;
      return true;
    }
    if (name == "real") {
      if (!onlyText(n)) return false;
      std::string t = trimmed(textOf(n));
      char* end = nullptr;
      double v = std::strtod(t.c_str(), &end);
      if (t.empty() || *end != '\0' || !std::isfinite(v))
        return fail(n, "real " + quote(t) + " is not a finite number");
      out.type = PlistValue::Type::Real;
      out.real = v;
      return true;
    }
    if (name == "key") return fail(n, "<key> outside a dict");
    if (name == "plist") return fail(n, "<plist> inside a plist");
    out.type = PlistValue::Type::Unsupported;
    out.text = std::string(name);
    return true;
  }

  std::string error;

  // Whitespace between values (kept by the parser, for strings and keys of whitespace only).
  static bool blank(const pugi::xml_node& n) {
    if (n.type() != pugi::node_pcdata) return false;
    std::string_view v = n.value();
    return v.find_first_not_of(" \t\r\n") == std::string_view::npos;
  }

 private:
  static std::string trimmed(std::string_view v) {
    size_t a = v.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    size_t b = v.find_last_not_of(" \t\r\n");
    return std::string(v.substr(a, b - a + 1));
  }


  // All the text of a string, key or number: the parser cuts it at every comment and
  // processing instruction (which it drops) and around each CDATA section.
  static std::string textOf(const pugi::xml_node& n) {
    std::string text;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    return text;
  }

  // A value as an error quotes it: a long one by its start.
  static std::string quote(const std::string& t) {
    constexpr size_t kMost = 40;
    if (t.size() <= kMost) return "\"" + t + "\"";
    return "\"" + t.substr(0, kMost) + "\"… (" + std::to_string(t.size()) + " characters)";
  }

  // Elements only: stray text between values is a fault, comments are skipped by the parser.
  bool element(const pugi::xml_node& n) {
    if (n.type() == pugi::node_element) return true;
    return fail(n, "text where a value was expected");
  }

  bool onlyText(const pugi::xml_node& n) {
    // An element with no children passes, so an empty string or key is allowed.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata)
        return fail(c, "<" + std::string(n.name()) + "> holds an element");
    return true;
  }

  bool dict(const pugi::xml_node& n, PlistValue& out, int depth) {
    for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) {
      if (blank(k)) continue;
      if (!element(k)) return false;
      if (std::string_view(k.name()) != "key")
        return fail(k, "<" + std::string(k.name()) + "> in a dict where a <key> was expected");
      if (!onlyText(k)) return false;
      std::string key = textOf(k);
      pugi::xml_node v = k.next_sibling();
      while (v && blank(v)) v = v.next_sibling();
      if (!v) return fail(k, "key \"" + key + "\" has no value");
      if (!element(v)) return false;
      if (std::string_view(v.name()) == "key") return fail(k, "key \"" + key + "\" has no value");
      if (out.find(key)) return fail(k, "key " + quote(key) + " appears twice");
      out.entries.push_back(PlistEntry{key, PlistValue{}});
      if (!value(v, out.entries.back().second, depth + 1)) return false;
      k = v;
    }
    return true;
  }

  std::vector<ptrdiff_t> newlines_;
};

}  // namespace

bool parsePlist(std::string_view xml, PlistValue& root, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                      pugi::encoding_utf8);
  Reader reader(xml);
  if (!parsed) {
    error = format("line %d: malformed XML (%s)", reader.lineAt(parsed.offset),
                   parsed.description());
    return false;
  }
  pugi::xml_node top = doc.document_element();
  if (!top) {
    error = "no plist in the file";
    return false;
  }
  pugi::xml_node body = top;
  if (std::string_view(top.name()) == "plist") {
    body = pugi::xml_node();
    for (pugi::xml_node c = top.first_child(); c; c = c.next_sibling()) {
      if (Reader::blank(c)) continue;
      if (c.type() != pugi::node_element) {
        error = format("line %d: text inside <plist>", reader.lineOf(c));
        return false;
      }
      if (body) {
        error = format("line %d: <plist> holds more than one value", reader.lineOf(c));
        return false;
      }
      body = c;
    }
    if (!body) {
      error = format("line %d: <plist> is empty", reader.lineOf(top));
      return false;
    }
  }
  root = PlistValue{};
  if (!reader.value(body, root, 1)) {
    error = reader.error;
    return false;
  }
  return true;
}

}  // namespace stage
