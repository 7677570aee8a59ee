// geo.txt to geo2.txt. The geocoder ends its lines in LF or CR LF; the import
// wants CR LF. The copy goes in chunks of 100 bytes, each rewritten alone, so
// a CR LF cut by a chunk boundary comes out as CR CR LF; the import drops
// every trailing CR, so that does no harm. Only the last chunk loses its
// trailing blanks.
#include "app/geo_normalise.h"

#include "app/phases.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace app {

using platform::chr;
using platform::Number;
using platform::Value;

std::string normalise_chunk(const std::string& chunk) {
  std::string s = platform::strtran(chunk, chr(10), chr(13) + chr(10));
  return platform::strtran(s, chr(13) + chr(13), chr(13));
}

void normalise_geo(Run& run) {
  // Without geo.txt every map would be empty: the error box says so before
  // anything is changed. Ignored, the handle -1 reads -1 at once, which
  // counts as the last chunk: geo2.txt is left empty.
  int infile = platform::f_open("geo.txt");
  if (infile < 0) platform::raise(platform::kFileOpenError, "file open error", "geo.txt");
  // The previous geo2.txt goes only once the new one cannot take its place:
  // a read error on geo.txt that ends the run leaves it as it was, and a new
  // one takes over its access. The import reads it back.
  platform::AtomicFile outfile("geo2.txt", platform::AtomicFile::Then::kReadBack);
  const bool made = outfile.ok();
  if (!made) {
    platform::f_erase("geo2.txt");
    platform::report_write_failure(outfile);
  }
  std::string buffer;
  long v1 = 0, v2 = 0;
  for (;;) {
    platform::check_interrupt();
    buffer = platform::space(kGeoChunk);
    v1 = platform::f_read(infile, buffer, kGeoChunk);
    // A read error is no end of geo.txt: the error box says so. Ignored,
    // the bytes read before it make the last chunk.
    platform::check_read(infile, "geo.txt");
    buffer = normalise_chunk(buffer);
    if (v1 < kGeoChunk) {
      // The blanks that fill an unread tail go, and with them any blanks at
      // the very end of geo.txt.
      v2 = platform::len(platform::trim(buffer));
      outfile.write(std::string_view(buffer).substr(0, v2));
      break;
    }
    v2 = platform::len(buffer);
    outfile.write(buffer);
  }
  platform::f_close(infile);
  // Not written whole: no geo2.txt, so the import reports it (error 101).
  if (made && !outfile.commit()) {
    platform::report_write_failure(outfile);
    platform::f_erase("geo2.txt");
  }

  run.vars.set("infile", Value(Number(infile)));
  run.vars.set("outfile", Value(Number(made ? 0 : -1)));
  run.vars.set("buffer", Value(buffer));
  run.vars.set("v1", Value(Number(v1)));
  run.vars.set("v2", Value(Number(v2)));
}

}  // namespace app
