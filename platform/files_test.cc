#include "platform/files.h"
#include "tests/file_size_limit.h"
#include "tests/recording_box.h"
#include "tests/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::string;

class FilesTest : public ::testing::Test {
 protected:
  string path(const string& name) const { return (dir_ / name).string(); }
  void put(const string& name, const string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  string get(const string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), {});
  }

  testing_folder::TempFolder folder_{"quorvex-files"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(FilesTest, ReadIntoTheStartOfTheBuffer) {
  put("geo.txt", "abc\r\ndef");  // 8 bytes
  int h = f_open(path("geo.txt"));
  ASSERT_GE(h, 0);
  string buffer(10, ' ');
  EXPECT_EQ(f_read(h, buffer, 10), 8);
  EXPECT_EQ(buffer, "abc\r\ndef  ");  // the bytes not read keep their blanks
  EXPECT_EQ(f_read(h, buffer, 10), 0);  // at the end
  EXPECT_EQ(buffer, "abc\r\ndef  ");
  f_close(h);
}

TEST_F(FilesTest, ReadTable) {
  put("in", "0123456789");
  struct {
    string buffer;
    long n;
    long want;
    string after;
  } cases[] = {
      {"xxxxxx", 4, 4, "0123xx"},          // later bytes keep their content
      {"xxxx", 4, 4, "0123"},
      {"xxx", 4, -1, "xxx"},               // buffer shorter than n: nothing read
      {"", 1, -1, ""},
      {"xxxx", 0, 0, "xxxx"},
      {"xxxx", -1, -1, "xxxx"},
      {string(20, '.'), 20, 10, "0123456789.........."},
  };
  for (const auto& c : cases) {
    int h = f_open(path("in"));
    ASSERT_GE(h, 0);
    string buffer = c.buffer;
    EXPECT_EQ(f_read(h, buffer, c.n), c.want) << c.buffer << " " << c.n;
    EXPECT_EQ(buffer, c.after) << c.buffer << " " << c.n;
    f_close(h);
  }
}

TEST_F(FilesTest, ReadInBlocks) {
  string bytes;
  for (int i = 0; i < 600; ++i) bytes += static_cast<char>(i % 256);
  put("temp.txt", bytes);
  int h = f_open(path("temp.txt"));
  string buffer(10, ' ');
  EXPECT_EQ(f_read(h, buffer, 10), 10);
  EXPECT_EQ(buffer, bytes.substr(0, 10));
  buffer = string(512, ' ');
  EXPECT_EQ(f_read(h, buffer, 512), 512);
  EXPECT_EQ(buffer, bytes.substr(10, 512));
  buffer = string(512, ' ');
  EXPECT_EQ(f_read(h, buffer, 512), 78);
  EXPECT_EQ(buffer, bytes.substr(522) + string(434, ' '));
  EXPECT_EQ(f_read(h, buffer, 512), 0);
  f_close(h);
}

TEST_F(FilesTest, BadHandles) {
  string buffer(4, 'x');
  const int bad[] = {-1, -7, 12345};
  for (int h : bad) {
    EXPECT_EQ(f_read(h, buffer, 4), -1) << h;
    EXPECT_EQ(f_write(h, "abc"), 0) << h;
    f_close(h);  // nothing happens
  }
  EXPECT_EQ(buffer, "xxxx");
  // A closed handle is bad too.
  put("in", "abcd");
  int h = f_open(path("in"));
  ASSERT_GE(h, 0);
  f_close(h);
  EXPECT_EQ(f_read(h, buffer, 4), -1);
  EXPECT_EQ(f_write(h, "abc"), 0);
  f_close(h);
}

// /proc/self/mem reads the process's own memory at the offset's address: a
// regular file whose reads fail with EIO where nothing is mapped, as a
// failing disk's do. Offset 0 is never mapped.
TEST_F(FilesTest, ReadErrorBeforeAnyByteIsToldFromTheEnd) {
  ASSERT_EQ(symlink("/proc/self/mem", path("geo.txt").c_str()), 0);
  int h = f_open(path("geo.txt"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(f_error(h), 0);
  string buffer(10, ' ');
  EXPECT_EQ(f_read(h, buffer, 10), -1);
  EXPECT_EQ(buffer, string(10, ' '));
  EXPECT_EQ(f_error(h), EIO);
  // From now on the handle is at its end, and the error stays.
  EXPECT_EQ(f_read(h, buffer, 10), 0);
  EXPECT_EQ(f_error(h), EIO);
  f_close(h);
  EXPECT_EQ(f_error(h), 0);  // a closed handle is bad: no error of its own
  // The slot taken again starts without an error.
  put("in", "abc");
  int again = f_open(path("in"));
  EXPECT_EQ(again, h);
  EXPECT_EQ(f_error(again), 0);
  f_close(again);
}

TEST_F(FilesTest, ReadErrorAfterSomeBytesGivesThemAndTheError) {
  // A page with a known tail, and no page after it.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  char* map =
      static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(munmap(map + page, page), 0);
  const string tail = "0123456789";
  tail.copy(map + page - tail.size(), tail.size());
  // f_open takes the lowest free descriptor: the one to move to that tail.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  int h = f_open("/proc/self/mem");
  ASSERT_GE(h, 0);
  char link[256] = {};
  ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1), 0);
  ASSERT_TRUE(string(link).ends_with("/mem")) << link;
  ASSERT_GE(lseek(fd, static_cast<off_t>(reinterpret_cast<uintptr_t>(map + page - tail.size())), SEEK_SET),
            0);
  string buffer(100, ' ');
  EXPECT_EQ(f_read(h, buffer, 100), 10);
  EXPECT_EQ(buffer, tail + string(90, ' '));
  EXPECT_EQ(f_error(h), EIO);
  EXPECT_EQ(f_read(h, buffer, 100), 0);
  f_close(h);
  munmap(map, page);
}

TEST_F(FilesTest, EndOfFileAndBadHandlesHaveNoError) {
  put("in", "abcd");
  int h = f_open(path("in"));
  string buffer(10, ' ');
  EXPECT_EQ(f_read(h, buffer, 10), 4);
  EXPECT_EQ(f_read(h, buffer, 10), 0);
  EXPECT_EQ(f_error(h), 0);
  f_close(h);
  for (int bad : {-1, -7, 12345}) EXPECT_EQ(f_error(bad), 0) << bad;
}

// check_read turns a read error into error 101 with the file's name and
// the system's reason; without one it shows nothing.
TEST_F(FilesTest, CheckReadRaises101WithTheReason) {
  testing_box::RecordingBox box(true);
  testing_box::BoxGuard guard(&box);
  put("in", "abcd");
  int good = f_open(path("in"));
  string buffer(10, ' ');
  f_read(good, buffer, 10);
  check_read(good, "in");
  EXPECT_TRUE(box.seen.empty());
  f_close(good);

  ASSERT_EQ(symlink("/proc/self/mem", path("geo.txt").c_str()), 0);
  int h = f_open(path("geo.txt"));
  f_read(h, buffer, 10);
  check_read(h, "geo.txt");
  ASSERT_EQ(box.seen.size(), 1u);
  EXPECT_EQ(box.seen[0].code, kFileOpenError);
  EXPECT_EQ(box.seen[0].message(), "Error 101: file read error (geo.txt): Input/output error");

  box.answer_ignore = false;
  try {
    check_read(h, "geo.txt");
    ADD_FAILURE() << "not aborted";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, kFileOpenError);
  }
  f_close(h);
}

TEST_F(FilesTest, OpenFailures) {
  EXPECT_EQ(f_open(path("missing.txt")), -1);
  EXPECT_EQ(f_open(""), -1);
  EXPECT_EQ(f_create(path("no/such/dir.txt")), -1);
  EXPECT_EQ(f_create(""), -1);
  EXPECT_EQ(f_create(dir_.string()), -1);  // a directory
  EXPECT_EQ(f_open(dir_.string()), -1);
}

TEST_F(FilesTest, OpenIsReadOnly) {
  put("in", "abcd");
  int h = f_open(path("in"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(f_write(h, "zz"), 0);
  f_close(h);
  EXPECT_EQ(get("in"), "abcd");
}

TEST_F(FilesTest, CreateTruncatesAndWritesRawBytes) {
  put("out.txt", "an older, longer content");
  int h = f_create(path("out.txt"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(get("out.txt"), "");
  EXPECT_EQ(f_write(h, "a\nb\r\n"), 5);              // whole text, no translation
  EXPECT_EQ(f_write(h, "123456", 3), 3);             // first n bytes
  EXPECT_EQ(f_write(h, "xy", 10), 2);                // n capped at the length
  EXPECT_EQ(f_write(h, "zz", 0), 0);                 // nothing
  EXPECT_EQ(f_write(h, "", -1), 0);
  EXPECT_EQ(f_write(h, string("\0\x1a\xff", 3)), 3);
  f_close(h);
  EXPECT_EQ(get("out.txt"), string("a\nb\r\n123xy\0\x1a\xff", 13));
}

// A write stopped partway (here by a file size limit, as a full disk would)
// gives the count that reached the file, and write_all the reason.
TEST_F(FilesTest, WriteStoppedPartwayGivesTheCountWritten) {
  int h = f_create(path("out.txt"));
  ASSERT_GE(h, 0);
  {
    testing_limits::FileSizeLimit limit(4096);
    EXPECT_EQ(f_write(h, string(3000, 'a')), 3000);
    EXPECT_EQ(f_write(h, string(3000, 'b')), 1096);
  }
  f_close(h);
  EXPECT_EQ(get("out.txt"), string(3000, 'a') + string(1096, 'b'));

  int fd = ::open(path("out.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    testing_limits::FileSizeLimit limit(5000);
    const string more(2000, 'c');
    errno = 0;
    EXPECT_EQ(write_all(fd, more.data(), more.size()), 904u);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(write_all(fd, more.data(), 0), 0u);
  }
  ::close(fd);
  EXPECT_EQ(get("out.txt").size(), 5000u);
}

TEST_F(FilesTest, CreatedHandleReadsToo) {
  int h = f_create(path("rw"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(f_write(h, "abc"), 3);
  string buffer(3, ' ');
  EXPECT_EQ(f_read(h, buffer, 3), 0);  // at the end after the write
  f_close(h);
}

TEST_F(FilesTest, HandlesAreReused) {
  put("a", "1");
  put("b", "2");
  int h1 = f_open(path("a"));
  int h2 = f_open(path("b"));
  ASSERT_GE(h1, 0);
  ASSERT_GE(h2, 0);
  EXPECT_NE(h1, h2);
  f_close(h1);
  int h3 = f_open(path("b"));
  EXPECT_EQ(h3, h1);
  string buffer(1, ' ');
  EXPECT_EQ(f_read(h3, buffer, 1), 1);
  EXPECT_EQ(buffer, "2");
  EXPECT_EQ(f_read(h2, buffer, 1), 1);
  f_close(h2);
  f_close(h3);
}

TEST_F(FilesTest, EraseAndExists) {
  put("temp.txt", "x");
  EXPECT_TRUE(file_exists(path("temp.txt")));
  f_erase(path("temp.txt"));
  EXPECT_FALSE(file_exists(path("temp.txt")));
  f_erase(path("temp.txt"));  // missing: silently ignored
  f_erase(path("no/such/dir/x"));
  f_erase("");
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists(dir_.string()));  // a directory is no file
  put("empty", "");
  EXPECT_TRUE(file_exists(path("empty")));
}

}  // namespace
}  // namespace platform
