#include "app/geo_normalise.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/phases.h"
#include "platform/files.h"
#include "tests/phase_env.h"

namespace {

using phase_env::read_file;
using phase_env::write_file;

class GeoNormalise : public phase_env::PhaseEnv {};

std::string x(size_t n) { return std::string(n, 'x'); }

TEST_F(GeoNormalise, RewritesEachChunkAlone) {
  struct Case {
    const char* what;
    std::string geo, geo2;
  };
  const Case cases[] = {
      {"LF endings", "P\nQ\n", "P\r\nQ\r\n"},
      {"CR LF endings within a chunk", "P\r\nQ\r\n", "P\r\nQ\r\n"},
      {"lone CRs stay", "P\rQ\r", "P\rQ\r"},
      {"CR CR becomes CR", "P\r\rQ", "P\rQ"},
      {"CR CR LF within a chunk", "P\r\r\n", "P\r\r\n"},
      {"CR LF cut by the chunk boundary", x(99) + "\r\nQ", x(99) + "\r\r\nQ"},
      {"CR CR across the chunk boundary", x(99) + "\r\rQ", x(99) + "\r\rQ"},
      {"trailing blanks of the last chunk", "P   ", "P"},
      {"blanks before the line end", "P   \r\n", "P   \r\n"},
      {"blanks on a last line", "P\n   ", "P\r\n"},
      {"200 bytes ending in blanks", x(195) + "     ", x(195) + "     "},
      {"end-of-file mark", "P\n\x1a", "P\r\n\x1a"},
      {"tab and NUL bytes", std::string("a\tb\0c\n", 6), std::string("a\tb\0c\r\n", 7)},
      {"empty file", "", ""},
      // 100, 100 and 50 bytes: the third chunk is the last written.
      {"250 bytes", x(249) + "\n", x(249) + "\r\n"},
      {"250 bytes, blanks at the end", x(247) + "   ", x(247)},
      // The full chunk is written whole; the next read returns 0.
      {"100 bytes, P LF", x(99) + "\n", x(99) + "\r\n"},
  };
  for (const Case& c : cases) {
    write_file("geo.txt", c.geo);
    write_file("geo2.txt", "old contents, longer than some results\n");
    app::normalise_geo(run_);
    EXPECT_EQ(read_file("geo2.txt"), c.geo2) << c.what;
  }
  EXPECT_TRUE(box_.codes().empty());
}

// geo.txt missing, or not a file that can be read to its end: error 101
// before geo2.txt is touched; ignored, geo2.txt is made empty.
TEST_F(GeoNormalise, GeoTxtThatCannotBeReadIsError101) {
  struct {
    const char* what;
    void (*make)();
  } cases[] = {
      {"missing", [] {}},
      {"a directory", [] { ASSERT_EQ(mkdir("geo.txt", 0755), 0); }},
      {"a FIFO without a writer", [] { ASSERT_EQ(mkfifo("geo.txt", 0644), 0); }},
      {"a symlink to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "geo.txt"), 0); }},
  };
  for (const auto& c : cases) {
    std::system("rm -rf geo.txt");
    c.make();
    write_file("geo2.txt", "left from an older run");
    box_.seen.clear();
    app::normalise_geo(run_);
    EXPECT_EQ(box_.codes(), std::vector<int>{101}) << c.what;
    EXPECT_EQ(box_.subjects(), std::vector<std::string>{"geo.txt"}) << c.what;
    EXPECT_EQ(read_file("geo2.txt"), "") << c.what;
  }
}

// A read error is no end of geo.txt: error 101 with the system's reason.
// Aborted, the geo2.txt of the run before stays; ignored, what was read
// before the error is the whole copy. /proc/self/mem fails on its first
// read, as a file on a failing disk does.
TEST_F(GeoNormalise, ReadErrorIsError101) {
  ASSERT_EQ(symlink("/proc/self/mem", "geo.txt"), 0);
  write_file("geo2.txt", "left from an older run");
  box_.answer_ignore = false;
  EXPECT_THROW(app::normalise_geo(run_), platform::AbortRun);
  EXPECT_EQ(read_file("geo2.txt"), "left from an older run");
  ASSERT_EQ(box_.seen.size(), 1u);
  EXPECT_EQ(box_.seen[0].message(), "Error 101: file read error (geo.txt): Input/output error");

  box_.answer_ignore = true;
  app::normalise_geo(run_);
  EXPECT_EQ(box_.codes(), (std::vector<int>{101, 101}));
  EXPECT_EQ(read_file("geo2.txt"), "");
}

TEST_F(GeoNormalise, EmptyGeoTxtIsNoError) {
  write_file("geo.txt", "");
  app::normalise_geo(run_);
  EXPECT_TRUE(platform::file_exists("geo2.txt"));
  EXPECT_EQ(read_file("geo2.txt"), "");
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(screen_.text(), platform::Screen().text());  // no message
}

TEST_F(GeoNormalise, ChunkRewriteAlone) {
  EXPECT_EQ(app::normalise_chunk("\n"), "\r\n");
  EXPECT_EQ(app::normalise_chunk("\r\r\r"), "\r\r");
  EXPECT_EQ(app::normalise_chunk("\r\r\r\r"), "\r\r");
  EXPECT_EQ(app::normalise_chunk("\r\n"), "\r\n");
}

}  // namespace
