// Line capture into temp.txt and the copy of a capture to its output file.
// Point files and coocc.txt are written this way: lines captured with a line
// feed before each, then copied without the line feed before the first.
#pragma once

#include <string>

#include "app/run.h"

namespace app {

extern const char* const kCaptureFile;  // "temp.txt"

// Deletes temp.txt, directs line output to it and switches capture on.
void open_capture(Run& run);
// Switches capture off and closes temp.txt.
void close_capture(Run& run);
// Copies temp.txt to out: everything after its first byte (the line feed
// before the first line), without 0x1A bytes, and without the blanks at the
// very end. The output is written beside its target and renamed into place,
// so it is complete or the previous one stays; a failure is named on
// standard error. A capture file that cannot be opened gives an empty
// output; one that could not be written, or fails while read, leaves the
// previous output.
void output_copy(Run& run, const std::string& out);

}  // namespace app
