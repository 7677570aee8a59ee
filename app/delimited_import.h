// Append from comma-delimited text: geo2.txt into the import table. Only the
// work table phase uses it.
//
// A line gives one record, its fields in the table's order. A character field
// may be enclosed in double quotes, which lets it hold commas. Every field is
// allowed more bytes than the table holds (a character field 50 more, a
// numeric field 5 more), so that a value too wide reaches the field write and
// its error box instead of being cut silently.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "platform/number.h"

namespace app {

struct ImportField {
  bool numeric = false;
  int width = 0;  // the table's width; the text may hold more (see above)
};

// The text layout's bytes for a field of this width and kind.
int import_width(const ImportField& f);

// The longest piece of a line taken at a time: the text layout's record
// (deletion mark and every field's bytes) plus 2 bytes per field plus 1024,
// less one. 1,190 for latit, longit and word.
long import_piece_limit(const std::vector<ImportField>& layout);

// Splits one line (its trailing CR, LF and 0x1A already removed) into the
// texts of the layout's fields. A field the line holds nothing for is
// nullopt and stays blank; bytes after the last field are ignored.
std::vector<std::optional<std::string>> parse_delimited_line(std::string_view line,
                                                             const std::vector<ImportField>& layout);
// The same texts as views into line, in out: the import's own, without a
// text made per field.
void parse_delimited_views(std::string_view line, const std::vector<ImportField>& layout,
                           std::vector<std::optional<std::string_view>>* out);

// A numeric field's text as a number: leading blanks and tabs skipped, then
// a sign, digits, a point and digits, an exponent; the first other byte ends
// it. Without digits the number is 0.
platform::Number delimited_number(std::string_view text);

// Appends one record per line of the file to the table open in the current
// work area, writing each field through the engine's field write, so that an
// overflow shows the error box. A file that cannot be opened is error 101,
// and so is a read error (ignored: the lines before it are all there is).
void append_delimited(Run& run, const std::string& file);

}  // namespace app
