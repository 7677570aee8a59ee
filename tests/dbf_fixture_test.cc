// The fixture must itself be right before tests lean on it: its bytes are
// checked here against the dBASE III layout written out by hand.
#include "tests/dbf_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string temp_path(const char* name) { return ::testing::TempDir() + name; }

// Both rows exercise padding: "ab" gains three blanks on the right in the C field, num(1.5, 4, 1)
// gives " 1.5", and "-2.0" already fills the N field; the second row is marked deleted.
dbf_fixture::Table two_fields() {
  dbf_fixture::Table t({{"name", 'C', 5, 0}, {"n", 'N', 4, 1}});
  t.add({"ab", dbf_fixture::num(1.5, 4, 1)});
  t.add({"cdefg", "-2.0"}, true);
  return t;
}

TEST(DbfFixture, HeaderBytesOfTwoFieldTable) {
  const std::string b = two_fields().bytes();
  const std::string header(
      "\x03\x7e\x01\x01"  // version, 2026-01-01
      "\x02\x00\x00\x00"  // two records
      "\x61\x00"          // header: 32 + 2 * 32 + 1 = 97 bytes
      "\x0a\x00",         // record: flag + 5 + 4 = 10 bytes
      12);
  EXPECT_EQ(b.substr(0, 12), header);
  // Bytes 12 to 31 of the 32-byte header are written as zeros.
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));

  // Each 32-byte descriptor holds the upper-cased, NUL-padded name in 11 bytes, then the type,
  // length and decimals at offsets 11, 16 and 17, so 43, 48 and 49 for the first.
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[43], 'C');
  EXPECT_EQ(b[48], 5);
  EXPECT_EQ(b[49], 0);
  EXPECT_EQ(b.substr(64, 11), std::string("N\0\0\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[75], 'N');
  EXPECT_EQ(b[80], 4);
  EXPECT_EQ(b[81], 1);
  // The terminator sits at 32 + 2 * 32 = 96, the last of the 97 header bytes.
  EXPECT_EQ(b[96], '\x0d');

  EXPECT_EQ(b.substr(97, 10), " ab    1.5");
  EXPECT_EQ(b.substr(107, 10), "*cdefg-2.0");
  // 118 = 97 header bytes + 2 records of 10 + the closing 0x1A.
  EXPECT_EQ(b.size(), 118u);
  EXPECT_EQ(b.back(), '\x1a');
}

TEST(DbfFixture, ReadsBackWhatItWrote) {
  const std::string path = temp_path("dbf_fixture_roundtrip.dbf");
  ASSERT_TRUE(two_fields().write(path));
  dbf_fixture::Read r = dbf_fixture::read(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.count, 2u);
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[1].name, "N");
  EXPECT_EQ(r.fields[1].dec, 1);
  EXPECT_EQ(r.records[0], "ab    1.5");
  EXPECT_EQ(r.field(1, "Name"), "cdefg");
  // N values keep their left padding; only the deletion flag is cut off.
  EXPECT_EQ(r.field(0, "n"), " 1.5");
  EXPECT_FALSE(r.deleted[0]);
  EXPECT_TRUE(r.deleted[1]);
  std::remove(path.c_str());
}

TEST(DbfFixture, WideCharacterFieldKeepsItsLength) {
  dbf_fixture::Table t({{"long", 'C', 300, 0}});
  t.add({"x"});
  const std::string b = t.bytes();
  // 300 does not fit one byte, so the low part (44) goes in the length byte and the high part (1)
  // in the decimals byte; read folds them back as 44 + 256 * 1.
  EXPECT_EQ((unsigned char)b[48], 300 % 256);
  EXPECT_EQ((unsigned char)b[49], 300 / 256);
  const std::string path = temp_path("dbf_fixture_wide.dbf");
  ASSERT_TRUE(t.write(path));
  dbf_fixture::Read r = dbf_fixture::read(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.fields[0].len, 300);
  EXPECT_EQ(r.field(0, 0), "x" + std::string(299, ' '));
  std::remove(path.c_str());
}

TEST(DbfFixture, RejectsTextsTooWideAndShortFiles) {
  dbf_fixture::Table t({{"c", 'C', 2, 0}});
  EXPECT_THROW(t.add({"abc"}), std::length_error);
  // "%4.0f" of 12345 needs five characters, one more than the field.
  EXPECT_THROW(dbf_fixture::num(12345, 4, 0), std::length_error);

  const std::string path = temp_path("dbf_fixture_cut.dbf");
  std::string b = two_fields().bytes();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 113 bytes against the 97 + 2 * 10 = 117 the header calls for, so read reports a size mismatch.
  std::fwrite(b.data(), 1, b.size() - 5, f);  // a record cut short
  std::fclose(f);
  EXPECT_FALSE(dbf_fixture::read(path).ok);
  EXPECT_FALSE(dbf_fixture::read(temp_path("dbf_fixture_missing.dbf")).ok);
  std::remove(path.c_str());
}

}  // namespace
