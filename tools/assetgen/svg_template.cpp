/*
 * Turns a manifest entry's source drawing into finished SVG text. expandEntrySvg reads the file,
 * entryVariables gathers its variables, and expandTemplate fills the placeholders and then
 * replaces each include tag, calling itself on the included file's root content with a scope of
 * its own. Filling comes before the search for tags, so a tag can be built from variables. Results
 * and errors travel through parameters: the exported functions return false with a reason in
 * `why`, and file names are put in front of it as a failure passes up through nested includes.
 */
#include "tools/assetgen/svg_template.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace assetgen {

namespace fs = std::filesystem;

bool includeScope(const std::vector<std::string>& args, const std::string& sources,
                  Variables& scope, std::string& why);

namespace {

constexpr int kMaxIncludeDepth = 8;

bool readText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> out;
  // A quoted field must open with its quote: "title=Big hat" in quotes is one field, while
  // title="Big hat" splits at the space, because std::quoted only looks for a quote at the start
  // of a field.
  for (std::string s; words >> std::quoted(s);) out.push_back(s);
  return out;
}

// The part of an SVG document inside its root element: what an include pastes.
bool rootContent(const std::string& doc, std::string& inner) {
  size_t open = doc.find("<svg");
  // The character after the name is checked so that a longer element name beginning with svg is
  // not taken for the root.
  while (open != std::string::npos && doc.compare(open, 5, "<svg ") != 0 &&
         doc.compare(open, 5, "<svg>") != 0 && doc.compare(open, 5, "<svg\n") != 0)
    open = doc.find("<svg", open + 1);
  if (open == std::string::npos) return false;
  size_t start = doc.find('>', open);
  // Searching from the back finds the root's own closing tag, so nested svg elements stay inside
  // the pasted content.
  size_t end = doc.rfind("</svg>");
  if (start == std::string::npos || end == std::string::npos || end < start) return false;
  inner = doc.substr(start + 1, end - start - 1);
  return true;
}

// "width-8": a numeric variable with one operation and a number, for sizes that follow the
// picture's size.
bool arithmetic(const std::string& key, const Variables& vars, std::string& value) {
  // The search starts at index 1, so a leading sign is never the operator. With width = 200,
  // "width-8" splits into "width" and "8" and gives "192".
  size_t op = key.find_first_of("+-*/", 1);
  if (op == std::string::npos) return false;
  auto it = vars.find(key.substr(0, op));
  if (it == vars.end()) return false;
  char* end = nullptr;
  double a = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end) return false;
  std::string rhs = key.substr(op + 1);
  double b = std::strtod(rhs.c_str(), &end);
  // The number must use up the whole right side, which limits a key to one operation: "width-8-2"
  // leaves "-2" unread and is refused.
  if (rhs.empty() || *end) return false;
  // Division by zero yields 0, which keeps "inf" and "nan" from a zero divisor out of the drawing.
  double r = key[op] == '+' ? a + b : key[op] == '-' ? a - b : key[op] == '*' ? a * b : b != 0 ? a / b : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", r);
  value = buf;
  return true;
}

bool substitute(const std::string& text, const Variables& vars, std::string& out,
                std::string& why) {
  out.clear();
  out.reserve(text.size());
  size_t at = 0;
  for (;;) {
    size_t open = text.find("{{", at);
    if (open == std::string::npos) break;
    size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) {
      why = "a {{ without }}";
      return false;
    }
    std::string key = text.substr(open + 2, close - open - 2);
    // The fallback is cut off before the lookup, so {{width-8|40}} still tries the arithmetic and
    // uses 40 only if that fails. An empty fallback, as in {{hat|}}, is valid and inserts nothing.
    size_t bar = key.find('|');
    std::string fallback = bar == std::string::npos ? "" : key.substr(bar + 1);
    if (bar != std::string::npos) key.resize(bar);
    // An exact name wins over arithmetic, so a variable whose own name contains a hyphen can still
    // be used.
    auto it = vars.find(key);
    std::string value;
    if (it != vars.end()) {
      value = it->second;
    } else if (!arithmetic(key, vars, value)) {
      if (bar == std::string::npos) {
        why = "no value for {{" + key + "}}";
        return false;
      }
      value = fallback;
    }
    out.append(text, at, open - at);
    out += value;
    // Scanning resumes behind the placeholder in the source text, so braces inside an inserted
    // value are not expanded again.
    at = close + 2;
  }
  out.append(text, at, std::string::npos);
  return true;
}

}  // namespace

// The variables one include sees: the includer's, then the row of `vars=TABLE` (picked by
// `row=KEY`, else by n), then its own key=value words.
bool includeScope(const std::vector<std::string>& args, const std::string& sources,
                  Variables& scope, std::string& why) {
  Variables own;
  for (size_t i = 1; i < args.size(); ++i) {
    auto eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      why = "expected key=value in the include, got \"" + args[i] + "\"";
      return false;
    }
    own[args[i].substr(0, eq)] = args[i].substr(eq + 1);
  }
  auto table = own.find("vars");
  if (table != own.end()) {
    std::map<std::string, Variables> rows;
    if (!readVariantTable((fs::path(sources) / table->second).string(), rows, why)) return false;
    auto rowKey = own.find("row");
    // Without row=, the key is the includer's n. An n= given in the same tag does not pick the
    // row, since the tag's own words are merged only at the end.
    std::string key = rowKey != own.end() ? rowKey->second : scope["n"];
    auto row = rows.find(key);
    if (row == rows.end()) {
      why = table->second + " has no row \"" + key + "\"";
      return false;
    }
    for (auto& [k, v] : row->second)
      if (k != "n") scope[k] = v;
  }
  // This merge comes last so that the tag's words override the table row. It also passes on `vars`
  // and `row` as plain variables, but deeper includes load a table only if their own tag names
  // one.
  for (auto& [k, v] : own) scope[k] = v;
  return true;
}

bool readVariantTable(const std::string& path, std::map<std::string, Variables>& rows,
                      std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "cannot read variant table " + path;
    return false;
  }
  std::vector<std::string> columns;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto f = fields(line);
    // The empty test must come first, as f[0] does not exist on a blank line. A row whose key
    // starts with # is skipped as well, even when quoted.
    if (f.empty() || f[0][0] == '#') continue;
    if (columns.empty()) {
      columns = f;
      continue;
    }
    std::string where = path + ":" + std::to_string(lineNo) + ": ";
    if (f.size() != columns.size()) {
      why = where + "expected " + std::to_string(columns.size()) + " fields, got " +
            std::to_string(f.size());
      return false;
    }
    Variables row;
    // The key column is stored too, so a template can use it like the others.
    for (size_t i = 0; i < f.size(); ++i) row[columns[i]] = f[i];
    if (!rows.emplace(f[0], std::move(row)).second) {
      why = where + "row \"" + f[0] + "\" appears twice";
      return false;
    }
  }
  if (columns.empty()) {
    why = path + ": the table has no header line";
    return false;
  }
  return true;
}

bool expandTemplate(const std::string& text, const std::string& sources, const Variables& vars,
                    std::string& out, std::string& why, int depth) {
  // The top level has depth 0, so eight nested includes pass and the ninth fails; a file that
  // includes itself ends here.
  if (depth > kMaxIncludeDepth) {
    why = "includes nested deeper than " + std::to_string(kMaxIncludeDepth);
    return false;
  }
  static const std::string kOpen = "<!--#include ";
  std::string filled;
  if (!substitute(text, vars, filled, why)) return false;
  out.clear();
  size_t at = 0;
  for (;;) {
    size_t open = filled.find(kOpen, at);
    if (open == std::string::npos) break;
    size_t close = filled.find("-->", open);
    if (close == std::string::npos) {
      why = "an include without -->";
      return false;
    }
    auto args = fields(filled.substr(open + kOpen.size(), close - open - kOpen.size()));
    if (args.empty()) {
      why = "an include without a file";
      return false;
    }
    std::string file = args[0];
    // Each include starts from a fresh copy, so values set for one do not reach its siblings or
    // the includer.
    Variables scope = vars;
    if (args.size() > 1 && !includeScope(args, sources, scope, why)) {
      why = file + ": " + why;
      return false;
    }
    std::string doc, inner, expanded;
    if (!readText(fs::path(sources) / file, doc)) {
      why = "cannot read included " + file;
      return false;
    }
    if (!rootContent(doc, inner)) {
      why = "included " + file + " has no <svg> root";
      return false;
    }
    if (!expandTemplate(inner, sources, scope, expanded, why, depth + 1)) {
      why = file + ": " + why;
      return false;
    }
    // The expanded part goes straight to the output and is not scanned again at this level, where
    // the includer's variables would apply.
    out.append(filled, at, open - at);
    out += expanded;
    at = close + 3;
  }
  out.append(filled, at, std::string::npos);
  return true;
}

bool entryVariables(const Entry& e, const std::string& sources, Variables& vars,
                    std::string& why) {
  vars["n"] = std::to_string(e.number);
  vars["name"] = e.name;
  vars["width"] = std::to_string(e.width);
  vars["height"] = std::to_string(e.height);
  auto table = e.options.find("vars");
  if (table != e.options.end()) {
    std::map<std::string, Variables> rows;
    if (!readVariantTable((fs::path(sources) / table->second).string(), rows, why)) return false;
    auto rowKey = e.options.find("row");
    std::string key = rowKey != e.options.end() ? rowKey->second : std::to_string(e.number);
    auto row = rows.find(key);
    if (row == rows.end()) {
      why = table->second + " has no row \"" + key + "\"";
      return false;
    }
    // n stays the family number even when a row is picked by name.
    for (auto& [k, v] : row->second)
      if (k != "n") vars[k] = v;
  }
  // Written last so that these options override the table row and the built-ins, n included:
  // `$dress=red` sets dress to red. A bare `$` has no name and is ignored.
  for (auto& [k, v] : e.options)
    if (k.size() > 1 && k[0] == '$') vars[k.substr(1)] = v;
  return true;
}

bool expandEntrySvg(const Entry& e, const std::string& sources, std::string& svg,
                    std::string& why) {
  auto file = e.options.find("svg");
  if (file == e.options.end()) {
    why = "no svg= source";
    return false;
  }
  std::string text;
  if (!readText(fs::path(sources) / file->second, text)) {
    why = "cannot read " + (fs::path(sources) / file->second).string();
    return false;
  }
  Variables vars;
  if (!entryVariables(e, sources, vars, why)) return false;
  if (!expandTemplate(text, sources, vars, svg, why)) {
    why = file->second + ": " + why;
    return false;
  }
  return true;
}

}  // namespace assetgen
