// SVG templates: one source drawing for a whole numbered family.
//
// A source SVG may hold placeholders that are filled in before librsvg sees it:
//   {{key}}                     the value of a variable (an unknown key is an error)
//   {{key|fallback}}            the value, or the fallback text when there is none
//   {{width-8}}                 a numeric variable with one + - * / and a number
//   <!--#include FILE-->        the content of another SVG file's root element, with the same
//                               variables filled in (FILE may itself hold {{key}})
//   <!--#include FILE vars=TABLE row=KEY key=value ...-->
//                               the same with variables of its own: a table row and/or single
//                               values, seen by that file only (so one picture can show a
//                               dress and a hair style whose tables use the same column names)
// Every included file is a complete SVG of its own, so each part stays editable on its own.
// Variables come from, in order of precedence: `$key=value` options of the manifest line, the
// row of the variant table (`vars=TABLE`) picked by the entry's number (or by `row=KEY`), and
// the built-ins n (family number, -1 outside a family; a table column named n never
// replaces it), name, width, height.
//
// A variant table is a text file: the first line that is not blank and not a `#` comment
// names the columns (the first column is the row key), and each later line is one row.
// Fields are separated by tabs or spaces; a field with spaces is written in double quotes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/manifest.h"

namespace assetgen {

using Variables = std::map<std::string, std::string>;

// Reads a variant table; false with a reason when a row has the wrong number of fields or
// a key appears twice.
bool readVariantTable(const std::string& path, std::map<std::string, Variables>& rows,
                      std::string& why);

// Expands `text` (read from a file under `sources`); `depth` guards against include loops.
bool expandTemplate(const std::string& text, const std::string& sources, const Variables& vars,
                    std::string& out, std::string& why, int depth = 0);

// The variables of a picture entry (built-ins, its table row, its `$` options).
bool entryVariables(const Entry& e, const std::string& sources, Variables& vars,
                    std::string& why);

// The SVG text a picture entry renders: its svg= file with every placeholder filled in.
bool expandEntrySvg(const Entry& e, const std::string& sources, std::string& svg,
                    std::string& why);

}  // namespace assetgen
