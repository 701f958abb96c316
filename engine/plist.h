// stage: property lists, the XML kind (`<plist version="1.0">`).
//
// Owns: turning plist text into a tree of values: dict, array, string, real, integer and
// true/false. Every value remembers the line it starts on, so callers can name it in errors.
// Does not: read files, write plists, or know what any key means (particles.h does).
// Other element types (date, data) are kept as Unsupported; a caller that needs one reports it.
// Errors: malformed XML or a malformed plist gives false and a reason starting "line N: ";
// nothing throws. Nesting deeper than kMaxPlistDepth is refused, so a hostile file cannot
// exhaust the stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stage {

inline constexpr int kMaxPlistDepth = 32;

struct PlistEntry;

struct PlistValue {
  enum class Type : uint8_t { String, Real, Integer, Bool, Array, Dict, Unsupported };

  Type type = Type::Dict;
  int line = 0;                 // 1-based line of the value's element
  std::string text;             // String; the element name for Unsupported
  double real = 0;              // Real (always finite)
  int64_t integer = 0;          // Integer
  bool boolean = false;         // Bool
  std::vector<PlistValue> items;                            // Array, in order
  std::vector<PlistEntry> entries;  // Dict, in file order, keys unique

  bool isNumber() const { return type == Type::Real || type == Type::Integer; }
  // Real or integer as a double (0 for anything else).
  double number() const;
  // The entry of a dict by key, or null (also null when this is not a dict).
  const PlistValue* find(std::string_view key) const;
  // "string", "real", "integer", "boolean", "array", "dict", or the unsupported element name.
  std::string typeName() const;
};

// One key of a dict with its value. A struct rather than std::pair: a pair of an incomplete
// type inside PlistValue's own vector is accepted by some standard libraries only.
struct PlistEntry {
  std::string first;   // the key
  PlistValue second;   // its value
};

// Parses plist XML. The root is the single value inside <plist> (a bare root value without
// <plist> is accepted too). False with `error` set on any fault; `root` is then unspecified.
bool parsePlist(std::string_view xml, PlistValue& root, std::string& error);

}  // namespace stage
