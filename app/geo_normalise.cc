// geo.txt to geo2.txt. The geocoder ends its lines in LF or CR LF; the import
// wants CR LF. The copy goes in chunks of 100 bytes, each rewritten alone, so
// a CR LF cut by a chunk boundary comes out as CR CR LF; the import drops
// every trailing CR, so that does no harm. Only the last chunk loses its
// trailing blanks.
#include "app/geo_normalise.h"

#include "app/phases.h"
#include "platform/files.h"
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
  // A missing geo.txt gives the handle -1, whose first read (-1) counts as
  // the last chunk: geo2.txt is left empty and the import finds no places.
  int infile = platform::f_open("geo.txt");
  platform::f_erase("geo2.txt");
  int outfile = platform::f_create("geo2.txt");
  std::string buffer;
  long v1 = 0, v2 = 0;
  for (;;) {
    buffer = platform::space(kGeoChunk);
    v1 = platform::f_read(infile, buffer, kGeoChunk);
    buffer = normalise_chunk(buffer);
    if (v1 < kGeoChunk) {
      // The blanks that fill an unread tail go, and with them any blanks at
      // the very end of geo.txt.
      v2 = platform::len(platform::trim(buffer));
      platform::f_write(outfile, buffer, v2);
      break;
    }
    v2 = platform::len(buffer);
    platform::f_write(outfile, buffer, v2);
  }
  platform::f_close(infile);
  platform::f_close(outfile);

  run.vars.set("infile", Value(Number(infile)));
  run.vars.set("outfile", Value(Number(outfile)));
  run.vars.set("buffer", Value(buffer));
  run.vars.set("v1", Value(Number(v1)));
  run.vars.set("v2", Value(Number(v2)));
}

}  // namespace app
