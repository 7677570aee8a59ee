// Deletion marks that must not outlive the run. The citation passes use
// the deletion marks of ti.dbf as their top-cited marks, and the normal end
// clears them; once marking has begun, every other way out must clear them
// as well, or readers of the table drop the marked records. The driver names
// the table when it starts marking; the ending calls clear_marks_now().
//
// clear_marks_now() works on the file directly, apart from the table
// engine, with async-signal-safe calls only, so that the sudden endings
// (SIGBUS, a crash: platform/interrupt.h) can use it too. It rewrites only
// the flag byte of each marked record (invariant 2 of platform/dbf.h) and
// never grows or shrinks the file.
#pragma once

namespace platform {

// From now on the marks of this table are cleared on every way out. The
// path is kept (up to 255 bytes); a later call replaces it.
void clear_marks_at_end(const char* path);
// Clears them now, when a table was named; false when it could not be
// opened or written.
bool clear_marks_now();

}  // namespace platform
