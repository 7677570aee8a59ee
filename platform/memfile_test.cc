/*
 * Checks the restore of saved-variables files in both layouts. Byte fixtures are fed straight to
 * restore_mem_bytes, and real files written into a temporary folder are read through restore_mem.
 * Fixtures are built from fixed-size helpers and zero-run macros, so a miscounted header fails to
 * compile instead of shifting every later field. Tests that must see no report install a
 * RecordingBox through BoxGuard and check that its seen list stays empty. Damage cases place known
 * entries before and after the bad one, which shows that the restore stops at the damage instead
 * of skipping past it.
 */
#include "platform/memfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/errors.h"

#include "tests/recording_box.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

// Runs of zero bytes inside the fixtures.
#define R4 "\0\0\0\0"
// Keeping each run in its own literal matters: a following digit or letter would otherwise join an
// octal or hex escape and change the byte count. The counts fill the reserved regions, so H's
// 33-character array type checks the total.
#define R6 "\0\0\0\0\0\0"
#define R8 "\0\0\0\0\0\0\0\0"
#define R9 "\0\0\0\0\0\0\0\0\0"
#define R11 "\0\0\0\0\0\0\0\0\0\0\0"
#define R14 "\0\0\0\0\0\0\0\0\0\0\0\0\0\0"

// A literal with its NUL bytes (but not the closing one).
template <size_t N>
std::string B(const char (&s)[N]) {
  // N - 1 drops only the literal's closing NUL and keeps the embedded ones, which a const char*
  // constructor would cut at the first NUL; B("ASS\0") is 4 bytes.
  return std::string(s, N - 1);
}
// Layout-1 header and layout-2 descriptor: 32 bytes, layout-2 name: 10.
// The array types reject a miscounted literal at compile time.
std::string H(const char (&s)[33]) { return std::string(s, 32); }
// Ten name bytes plus the closing NUL; "LONGNAME10" fills all ten with no NUL, so up_to_nul keeps
// the whole name.
std::string N10(const char (&s)[11]) { return std::string(s, 10); }

// Layout 1: name (11), type | 0x80, 4 reserved, length or width/decimals, 14 reserved.
const std::string kV4Ass = H("V4\0\0\0\0\0\0\0\0\0" "\xC3" R4 "\x04\0" R14) + B("ASS\0");
// 0xCE is 'N'; byte 16 (0x0A) is the width and byte 17 the decimals (0). The number reader takes 8
// data bytes whatever the length field says.
const std::string kVperc10 = H("VPERC\0\0\0\0\0\0" "\xCE" R4 "\x0A\0" R14) + B("\0\0\0\0\0\0\x24\x40");
// Decimals 2 in byte 17, so normalise works at two places and keeps 12.5 unchanged.
const std::string kVsize125 = H("VSIZE\0\0\0\0\0\0" "\xCE" R4 "\x0A\x02" R14) + B("\0\0\0\0\0\0\x29\x40");
// 0xCC is 'L'; a nonzero data byte gives true. These two entries are used as guards before and
// after the entry under test.
const std::string kBefore1 = H("BEFORE\0\0\0\0\0" "\xCC" R4 "\x01\0" R14) + B("\x01");
const std::string kAfter1 = H("AFTER\0\0\0\0\0\0" "\xCC" R4 "\x01\0" R14) + B("\x01");

// Layout 2: name (10), then 2 bytes, type, 9 bytes, length/count, decimals/dims, 6 bytes, 8 data.
const std::string kBefore2 = N10("BEFORE\0\0\0\0") + H("\0\0" "L" R9 R4 "\0\0" R6 "T\0\0\0\0\0\0\0");
const std::string kAfter2 = N10("AFTER\0\0\0\0\0") + H("\0\0" "L" R9 R4 "\0\0" R6 "T\0\0\0\0\0\0\0");

using testing_box::BoxGuard;
using testing_box::RecordingBox;

// std::get throws when the value is not an array, so callers assert is_array first.
const Array& array_of(const Value& v) { return *std::get<std::shared_ptr<Array>>(v.v); }

TEST(RestoreMem, Layout1RunSettings) {
  MemVars vars;
  // The trailing 0x1A is 1 byte, fewer than a header, so restore1's loop ends there.
  restore_mem_bytes(kV4Ass + kVperc10 + kVsize125 + B("\x1A"), vars);
  EXPECT_EQ(vars.text("v4"), "ASS");
  Number perc = vars.num("vperc");
  EXPECT_EQ(perc.v, 10.0);
  EXPECT_EQ(perc.dec, 0);
  // Only the decimals reach Number: the header's width byte 10 is not passed on.
  EXPECT_EQ(perc.width, Number::kNoWidth);
  Number size = vars.num("vsize");
  EXPECT_EQ(size.v, 12.5);
  EXPECT_EQ(size.dec, 2);
  EXPECT_EQ(size.width, Number::kNoWidth);
}

// Every tail leaves fewer than 32 bytes: "header cut short" is 11 + 1 + 4 + 2 + 6 = 24 bytes, so
// LATE is never read.
TEST(RestoreMem, Layout1EndsKeepEarlierEntries) {
  struct {
    const char* label;
    std::string tail;
  } cases[] = {
      {"nothing", ""},
      {"end mark", B("\x1A")},
      {"end mark and more", B("\x1A" "junk\0")},
      {"five stray bytes", B("\x01\x02\x03\x04\x05")},
      {"header cut short", B("LATE\0\0\0\0\0\0\0" "\xC3" R4 "\x02\0" R6)},
  };
  for (const auto& c : cases) {
    RecordingBox box(true);
    BoxGuard guard(&box);
    MemVars vars;
    restore_mem_bytes(kV4Ass + kVperc10 + c.tail, vars);
    EXPECT_EQ(vars.text("v4"), "ASS") << c.label;
    EXPECT_EQ(vars.num("vperc").v, 10.0) << c.label;
    EXPECT_FALSE(vars.has("late")) << c.label;
    // An empty seen list shows the end of the file raised nothing.
    EXPECT_TRUE(box.seen.empty()) << c.label;
  }
}

TEST(RestoreMem, Layout1NumbersNormalisedToTheirDecimals) {
  struct {
    const char* label;
    std::string value;  // the stored double
    char dec;
    double want;
  } cases[] = {
      {"10, 0 dec", B("\0\0\0\0\0\0\x24\x40"), 0, 10.0},
      {"12.5, 2 dec", B("\0\0\0\0\0\0\x29\x40"), 2, 12.5},
      {"12.345, 2 dec: cut", B("\x71\x3D\x0A\xD7\xA3\xB0\x28\x40"), 2, 12.34},
      {"-12.345, 2 dec: sign kept", B("\x71\x3D\x0A\xD7\xA3\xB0\x28\xC0"), 2, -12.34},
      {"2.9999, 0 dec: the 0.001 lifts it", B("\xC7\x29\x3A\x92\xCB\xFF\x07\x40"), 0, 3.0},
      {"0.4, 0 dec: within 0.49", B("\x9A\x99\x99\x99\x99\x99\xD9\x3F"), 0, 0.0},
      {"0.495, 0 dec: beyond 0.49, kept", B("\xAE\x47\xE1\x7A\x14\xAE\xDF\x3F"), 0, 0.495},
      {"1e300, 200 dec: overflow, kept", B("\x9C\x75\x00\x88\x3C\xE4\x37\x7E"), '\xC8', 1e300},
  };
  for (const auto& c : cases) {
    std::string header = H("X\0\0\0\0\0\0\0\0\0\0" "\xCE" R4 "\x0A\0" R14);
    // Only the decimals byte changes; the width byte 16 stays 0x0A.
    header[17] = c.dec;
    MemVars vars;
    restore_mem_bytes(header + c.value, vars);
    Number n = vars.num("x");
    EXPECT_EQ(n.v, c.want) << c.label;
    // The cast is needed because '\xC8' is negative where char is signed, while byte_at reads it
    // as 200.
    EXPECT_EQ(n.dec, static_cast<unsigned char>(c.dec)) << c.label;
    EXPECT_EQ(n.width, Number::kNoWidth) << c.label;
  }
}

// "no data": take(0) yields an empty view with no NUL, taken whole as "". "NUL first": the NUL at
// 0 is not the last byte (index 1), so it is damage and the restore stops.
TEST(RestoreMem, Layout1Texts) {
  struct {
    const char* label;
    std::string len;  // bytes 16 and 17
    std::string data;
    bool read;
    std::string want;
  } cases[] = {
      {"ass and NUL", B("\x04\0"), B("ass\0"), true, "ass"},
      {"only the NUL", B("\x01\0"), B("\0"), true, ""},
      {"no data", B("\0\0"), "", true, ""},
      {"no NUL: taken whole", B("\x03\0"), B("abc"), true, "abc"},
      {"NUL before the last byte", B("\x04\0"), B("a\0s\0"), false, ""},
      {"NUL first", B("\x02\0"), B("\0\0"), false, ""},
  };
  for (const auto& c : cases) {
    std::string header = H("T\0\0\0\0\0\0\0\0\0\0" "\xC3" R4 "\0\0" R14);
    header.replace(16, 2, c.len);
    MemVars vars;
    // kBefore1 comes first so that byte 11 is 0xCC and layout 1 is chosen.
    restore_mem_bytes(kBefore1 + header + c.data + kAfter1, vars);
    EXPECT_TRUE(vars.has("before")) << c.label;
    EXPECT_EQ(vars.has("t"), c.read) << c.label;
    EXPECT_EQ(vars.has("after"), c.read) << c.label;
    if (c.read) {
      EXPECT_EQ(vars.text("t"), c.want) << c.label;
    }
  }
}

// Masked with 0x7F these are C, E, M, V (text) and N, F, I (number).
TEST(RestoreMem, Layout1TypeLetters) {
  struct {
    char type;
    bool text;
  } cases[] = {{'\xC3', true},  {'\xC5', true},  {'\xCD', true}, {'\xD6', true},
               {'\xCE', false}, {'\xC6', false}, {'\xC9', false}};
  for (const auto& c : cases) {
    // Byte 16 = 8 serves twice: the text length (seven characters plus NUL) and an unused width
    // for numbers.
    std::string entry = H("X\0\0\0\0\0\0\0\0\0\0" "\0" R4 "\x08\0" R14);
    entry[11] = c.type;
    // As text: "1234567" and its NUL; as a number: 3.0 (bytes 16/17: width 8).
    entry += c.text ? B("1234567\0") : B("\0\0\0\0\0\0\x08\x40");
    MemVars vars;
    restore_mem_bytes(entry + kAfter1, vars);
    ASSERT_TRUE(vars.has("x")) << int(c.type);
    Value v = vars.get("x");
    if (c.text) {
      EXPECT_EQ(v.text(), "1234567");
    } else {
      EXPECT_EQ(v.number().v, 3.0);
    }
    EXPECT_TRUE(vars.has("after")) << int(c.type);
  }
}

// LIST's length 3 means three whole entries follow, their names ignored: a text, an unnamed number
// and an unnamed one-element array whose only element is U, so it stays nil. SCR's four bytes are
// kept raw, NUL and 0x1A included, without text_value's NUL rule.
TEST(RestoreMem, Layout1OtherTypesReadAndSkipped) {
  std::string file =
      H("DAY\0\0\0\0\0\0\0\0" "\xC4" R4 "\x08\0" R14) + B("\0\0\0\x80\x2C\xB4\x42\x41") +  // JD 2451545
      H("FLAG\0\0\0\0\0\0\0" "\xCC" R4 "\x01\0" R14) + B("\x01") +
      H("OFF\0\0\0\0\0\0\0\0" "\xCC" R4 "\x01\0" R14) + B("\0") +
      H("LIST\0\0\0\0\0\0\0" "\xC1" R4 "\x03\0" R14) +
      H("IGNORED\0\0\0\0" "\xC3" R4 "\x02\0" R14) + B("x\0") +
      H(R11 "\xCE" R4 "\x0A\0" R14) + B("\0\0\0\0\0\0\x08\x40") +
      H(R11 "\xC1" R4 "\x01\0" R14) + H(R11 "\xD5" R4 "\0\0" R14) +
      H("SCR\0\0\0\0\0\0\0\0" "\xD3" R4 "\x04\0" R14) + B("\x1A\0ab") +
      H("NIL\0\0\0\0\0\0\0\0" "\xD5" R4 "\0\0" R14) +
      H("LAST\0\0\0\0\0\0\0" "\xC3" R4 "\x04\0" R14) + B("end\0");
  MemVars vars;
  restore_mem_bytes(file, vars);
  ASSERT_TRUE(vars.get("day").is_date());
  // julian_date subtracts kJulianOffset from the stored day number.
  EXPECT_EQ(std::get<Date>(vars.get("day").v).day, 2451545 - 1721425);
  EXPECT_EQ(std::get<bool>(vars.get("flag").v), true);
  EXPECT_EQ(std::get<bool>(vars.get("off").v), false);
  ASSERT_TRUE(vars.get("list").is_array());
  const Array& list = array_of(vars.get("list"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].text(), "x");
  EXPECT_EQ(list[1].number().v, 3.0);
  ASSERT_TRUE(list[2].is_array());
  ASSERT_EQ(array_of(list[2]).size(), 1u);
  EXPECT_TRUE(array_of(list[2])[0].is_nil());
  EXPECT_EQ(vars.text("scr"), B("\x1A\0ab"));
  EXPECT_FALSE(vars.has("nil"));      // U assigns nothing
  EXPECT_FALSE(vars.has("ignored"));  // element names are not variables
  EXPECT_EQ(vars.text("last"), "end");
}

// In layout 2 the text length sits at descriptor bytes 12-15, numbers are inline at 24-31 with
// decimals at 16-17, a date is an int32 at 24, array elements are bare descriptors without names,
// and S carries a second descriptor whose bytes 12-15 give the screen length.
TEST(RestoreMem, Layout2EveryType) {
  std::string file =
      N10("V4\0\0\0\0\0\0\0\0") + H("\0\0" "C" R9 "\x04\0\0\0" "\0\0" R6 R8) + B("inv\0") +
      N10("VPERC\0\0\0\0\0") + H("\0\0" "N" R9 R4 "\x01\0" R6 "\0\0\0\0\0\0\x1E\x40") +  // 7.5
      N10("FLAG\0\0\0\0\0\0") + H("\0\0" "L" R9 R4 "\0\0" R6 "T\0\0\0\0\0\0\0") +
      N10("OFF\0\0\0\0\0\0\0") + H("\0\0" "L" R9 R4 "\0\0" R6 "F\0\0\0\0\0\0\0") +
      N10("LIST\0\0\0\0\0\0") + H("\0\0" "A" R9 "\x02\0\0\0" "\x01\0" R6 R8) +
      H("\0\0" "C" R9 "\x02\0\0\0" "\0\0" R6 R8) + B("x\0") +
      H("\0\0" "N" R9 R4 "\0\0" R6 "\0\0\0\0\0\0\x08\x40") +
      N10("DAY\0\0\0\0\0\0\0") + H("\0\0" "D" R9 R4 "\0\0" R6 "\x59\x68\x25\0" R4) +  // 2451545
      N10("SCR\0\0\0\0\0\0\0") + H("\0\0" "S" R9 R4 "\0\0" R6 R8) +
      H("\0\0\0" R9 "\x03\0\0\0" "\0\0" R6 R8) + B("a\0b") +
      N10("NIL\0\0\0\0\0\0\0") + H("\0\0" "U" R9 R4 "\0\0" R6 R8) +
      N10("LAST\0\0\0\0\0\0") + H("\0\0" "C" R9 "\x04\0\0\0" "\0\0" R6 R8) + B("end\0");
  MemVars vars;
  restore_mem_bytes(file, vars);
  EXPECT_EQ(vars.text("v4"), "inv");
  EXPECT_EQ(vars.num("vperc").v, 7.5);
  EXPECT_EQ(vars.num("vperc").dec, 1);
  EXPECT_EQ(vars.num("vperc").width, Number::kNoWidth);
  EXPECT_EQ(std::get<bool>(vars.get("flag").v), true);
  EXPECT_EQ(std::get<bool>(vars.get("off").v), false);
  ASSERT_TRUE(vars.get("list").is_array());
  const Array& list = array_of(vars.get("list"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text(), "x");
  EXPECT_EQ(list[1].number().v, 3.0);
  EXPECT_EQ(std::get<Date>(vars.get("day").v).day, 2451545 - 1721425);
  EXPECT_EQ(vars.text("scr"), B("a\0b"));
  EXPECT_FALSE(vars.has("nil"));
  EXPECT_EQ(vars.text("last"), "end");
}

TEST(RestoreMem, NamesTrimmedCaseBlindAndCut) {
  // Only the first 10 name bytes are used, so J in byte 10 is dropped; the test expects lookups to
  // ignore case and leading spaces.
  std::string file = H(" ABCDEFGHIJ" "\xCC" R4 "\x01\0" R14) + B("\x01") +  // byte 10 is no part
                     H("  PAD\0\0\0\0\0\0" "\xCC" R4 "\x01\0" R14) + B("\x01");
  MemVars vars;
  restore_mem_bytes(file, vars);
  EXPECT_TRUE(vars.has("abcdefghi"));
  EXPECT_FALSE(vars.has("abcdefghij"));
  EXPECT_TRUE(vars.has("pad"));

  MemVars vars2;
  restore_mem_bytes(N10("LONGNAME10") + H("\0\0" "L" R9 R4 "\0\0" R6 "T\0\0\0\0\0\0\0"), vars2);
  EXPECT_TRUE(vars2.has("longname10"));
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Damaged or hostile entries stop the restore: the entry before is kept, the
// damaged one and everything after it are not read, nothing is reported.
TEST(RestoreMem, DamagedEntriesStopQuietly) {
  // Unnamed layout-1 and layout-2 nil entries and one-element arrays, used to build long or deep
  // chains.
  const std::string u1 = H(R11 "\xD5" R4 "\0\0" R14);
  const std::string a1 = H(R11 "\xC1" R4 "\x01\0" R14);
  const std::string u2 = H("\0\0" "U" R9 R4 "\0\0" R6 R8);
  const std::string a2 = H("\0\0" "A" R9 "\x01\0\0\0" "\x01\0" R6 R8);
  const std::string bad = N10("BAD\0\0\0\0\0\0\0");
  struct {
    const char* label;
    std::string file;
  } cases[] = {
      {"1: unknown type", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xD8" R4 "\x01\0" R14) + B("\x01") + kAfter1},
      {"1: text of 65535 bytes", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xC3" R4 "\xFF\xFF" R14) + B("abc\0") + kAfter1},
      {"1: number cut short", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xCE" R4 "\x0A\0" R14) + B("\0\0\0\0")},
      {"1: date cut short", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xC4" R4 "\x08\0" R14) + B("\0\0\0\0\0\0\0")},
      {"1: logical without its byte", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xCC" R4 "\x01\0" R14)},
      {"1: screen cut short", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xD3" R4 "\x00\x10" R14) + B("ab")},
      {"1: array of 65535 with 2 elements",
       kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xC1" R4 "\xFF\xFF" R14) + u1 + u1 + kAfter1},
      {"1: array element cut short", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xC1" R4 "\x01\0" R14) + B("\xD5\0")},
      {"1: nesting without end", kBefore1 + H("BAD\0\0\0\0\0\0\0\0" "\xC1" R4 "\x01\0" R14) + repeat(a1, 500) + u1 + kAfter1},
      {"2: unknown type", kBefore2 + bad + H("\0\0" "X" R9 R4 "\0\0" R6 R8) + kAfter2},
      {"2: type with the high bit", kBefore2 + bad + H("\0\0" "\xC3" R9 "\x01\0\0\0" "\0\0" R6 R8) + B("\0") + kAfter2},
      {"2: text of 2^32-1 bytes", kBefore2 + bad + H("\0\0" "C" R9 "\xFF\xFF\xFF\xFF" "\0\0" R6 R8) + B("abc\0") + kAfter2},
      {"2: text of 65535 bytes", kBefore2 + bad + H("\0\0" "C" R9 "\xFF\xFF\0\0" "\0\0" R6 R8) + B("abc\0") + kAfter2},
      {"2: NUL before the last byte", kBefore2 + bad + H("\0\0" "C" R9 "\x03\0\0\0" "\0\0" R6 R8) + B("\0b\0") + kAfter2},
      {"2: a million elements", kBefore2 + bad + H("\0\0" "A" R9 "\x40\x42\x0F\0" "\x01\0" R6 R8) + u2 + u2 + kAfter2},
      {"2: 2^31-1 elements", kBefore2 + bad + H("\0\0" "A" R9 "\xFF\xFF\xFF\x7F" "\x01\0" R6 R8) + u2},
      {"2: negative count", kBefore2 + bad + H("\0\0" "A" R9 "\xFF\xFF\xFF\xFF" "\x01\0" R6 R8) + kAfter2},
      {"2: nesting without end", kBefore2 + bad + repeat(a2, 500) + u2 + kAfter2},
      {"2: screen of 2^32-1 bytes",
       kBefore2 + bad + H("\0\0" "S" R9 R4 "\0\0" R6 R8) + H("\0\0\0" R9 "\xFF\xFF\xFF\xFF" "\0\0" R6 R8) + B("ab") + kAfter2},
      {"2: screen descriptor cut short", kBefore2 + bad + H("\0\0" "S" R9 R4 "\0\0" R6 R8) + B("\0\0\0\0\0")},
      {"2: name cut short", kBefore2 + B("BAD\0\0")},
      {"2: descriptor cut short", kBefore2 + bad + B("\0\0" "L" R9 R4)},
  };
  // Every case runs with the recording box, so any raised error would show in seen.
  for (const auto& c : cases) {
    RecordingBox box(true);
    BoxGuard guard(&box);
    MemVars vars;
    restore_mem_bytes(c.file, vars);
    EXPECT_TRUE(vars.has("before")) << c.label;
    EXPECT_FALSE(vars.has("bad")) << c.label;
    EXPECT_FALSE(vars.has("after")) << c.label;
    EXPECT_TRUE(box.seen.empty()) << c.label;
  }
}

TEST(RestoreMem, ShortFilesRestoreNothing) {
  // Under 12 bytes restore_mem_bytes returns before looking at byte 11; the 11-byte name is one
  // short.
  for (const std::string& file : {std::string(), B("V4\0\0\0\0\0\0\0\0\0"), B("\x1A")}) {
    MemVars vars;
    restore_mem_bytes(file, vars);
    EXPECT_FALSE(vars.has("v4")) << file.size();
  }
}

class RestoreMemFile : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& bytes) {
    // Binary mode writes the NUL and 0x1A bytes unchanged.
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // The relative names in these tests rely on this folder being the one entered.
  testing_folder::TempFolder folder_{"memfile", testing_folder::TempFolder::kEnter};
};

TEST_F(RestoreMemFile, AdditiveKeepsOthersAndReplacesNamed) {
  write("vsave.mem", kV4Ass + kVperc10 + B("\x1A"));
  for (bool additive : {true, false}) {
    MemVars vars;
    // Set under other cases than the file uses, which checks that replacement ignores case.
    vars.set("keep", Value(Number(1)));
    vars.set("v4", Value("old"));
    vars.set("VPERC", Value(Number(25)));
    restore_mem("vsave", vars, additive);
    EXPECT_EQ(vars.text("v4"), "ASS");
    EXPECT_EQ(vars.num("vperc").v, 10.0);
    // Only the non-additive restore calls vars.clear() first, so keep survives only when additive.
    EXPECT_EQ(vars.has("keep"), additive);
  }
}

TEST_F(RestoreMemFile, ExtensionAddedOnlyWhenMissing) {
  write("vsave.mem", kV4Ass);
  write("saved.dat", kVperc10);
  ASSERT_EQ(mkdir("sub.d2", 0755), 0);  // a dot in a folder name is no extension
  write("sub.d2/vsave.mem", kVperc10);
  MemVars vars;
  restore_mem("vsave", vars, true);
  EXPECT_EQ(vars.text("v4"), "ASS");
  MemVars vars2;
  restore_mem("saved.dat", vars2, true);
  EXPECT_EQ(vars2.num("vperc").v, 10.0);
  MemVars vars3;
  // The last dot comes before the last slash, so with_extension still adds ".mem".
  restore_mem("sub.d2/vsave", vars3, true);
  EXPECT_EQ(vars3.num("vperc").v, 10.0);
}

TEST_F(RestoreMemFile, EmptyAndShortFilesAreSilent) {
  for (const std::string& bytes : {std::string(), B("V4\0\0\0\0\0\0\0\0\0")}) {
    write("vsave.mem", bytes);
    RecordingBox box(true);
    BoxGuard guard(&box);
    MemVars vars;
    restore_mem("vsave", vars, true);
    EXPECT_FALSE(vars.has("v4")) << bytes.size();
    EXPECT_TRUE(box.seen.empty()) << bytes.size();
  }
}

TEST_F(RestoreMemFile, UnopenableFileRaises101) {
  // Tests run as root, so permissions cannot stop the open: a folder of that
  // name opens but cannot be read.
  ASSERT_EQ(mkdir("vsave.mem", 0755), 0);
  {
    RecordingBox box(true);
    BoxGuard guard(&box);
    MemVars vars;
    vars.set("keep", Value(Number(1)));
    restore_mem("vsave", vars, false);
    ASSERT_EQ(box.seen.size(), 1u);
    EXPECT_EQ(box.seen[0].code, kFileOpenError);
    EXPECT_EQ(box.seen[0].text, "file open error");
    EXPECT_NE(box.seen[0].message().find("RESTORE: opening 'vsave.mem'  "), std::string::npos)
        << box.seen[0].message();
    // The open failure returns before vars.clear(), even though additive is false.
    EXPECT_TRUE(vars.has("keep"));  // ignored: nothing restored, nothing released
    EXPECT_FALSE(vars.has("v4"));
  }
  // With no recording box installed, the same error escapes as AbortRun.
  MemVars vars;
  try {
    restore_mem("vsave", vars, true);
    FAIL() << "no error raised";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, 101);
  }
}

// /proc/self/mem fails on its first read (nothing is mapped at offset 0),
// as a file on a failing disk does.
TEST_F(RestoreMemFile, ReadErrorRaises101WithTheReason) {
  ASSERT_EQ(symlink("/proc/self/mem", "vsave.mem"), 0);
  RecordingBox box(true);
  BoxGuard guard(&box);
  MemVars vars;
  vars.set("keep", Value(Number(1)));
  restore_mem("vsave", vars, true);
  ASSERT_EQ(box.seen.size(), 1u);
  // read_file raises read_error after f_error reports the failure; when it is ignored the bytes
  // read so far, none here, go to the restore, which drops anything under 12 bytes.
  EXPECT_EQ(box.seen[0].message(), "Error 101: file read error (vsave.mem): Input/output error");
  EXPECT_TRUE(vars.has("keep"));  // ignored: nothing was read, so nothing restored
  EXPECT_FALSE(vars.has("v4"));
}

TEST_F(RestoreMemFile, MissingFileRaises101) {
  RecordingBox box(true);
  BoxGuard guard(&box);
  MemVars vars;
  restore_mem("nothere", vars, true);
  ASSERT_EQ(box.seen.size(), 1u);
  // The subject carries the path after with_extension added ".mem".
  EXPECT_EQ(box.seen[0].subject, "RESTORE: opening 'nothere.mem'  ");
}

}  // namespace
}  // namespace platform
