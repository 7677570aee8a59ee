// What the point-file writers share: they write the places with at least
// vsize patents, and build each line in one buffer that the next reuses.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"

namespace app {

// Sets the current area's filter "patcount >=vsize": patcount read by its
// position (by name when the table has no such field), vsize as num() reads
// it, every time it may have changed. The filter holds for the table open
// now.
void filter_by_sample_size(platform::Engine& db);

// Commas would split a row's columns: each becomes a semicolon.
void semicolons_for_commas(std::string& s);

// Appends s without its leading and trailing blanks.
void append_trimmed(std::string& line, std::string_view s);

}  // namespace app
