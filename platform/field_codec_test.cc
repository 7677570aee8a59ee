#include "platform/field_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/recording_box.h"

namespace platform {
namespace {

using testing_box::BoxGuard;
using testing_box::RecordingBox;

TEST(ReadNumeric, DigitsTimesATenthPerFractionDigit) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      // Not the nearest doubles: 96 * (0.1 * 0.1), added to 1.
      {"  1.960", 1.9600000000000002},
      {"1.96", 1.9600000000000002},
      {"", 0.0},
      {"       ", 0.0},
      {" -0.120", -0.12000000000000002},
      {"+12", 12.0},
      {"12.", 12.0},
      {"\t3.5", 3.5},
      {"7x9", 7.0},  // stops at the first byte that is no digit
      {"-", 0.0},
      {"0.1", 0.1},
      {"52.37022", 52.37022},
      // Blanks skipped a word at a time, then a tab; digits beyond fifteen
      // go on in the double as before, with its rounding.
      {"          42", 42.0},
      {" \t 7", 7.0},
      {"          -0012", -12.0},
      {"12345678901234567890", 1.234567890123457e+19},
      {"9007199254740993123", 9.007199254740992e+18},
  };
  for (const Case& c : cases) EXPECT_EQ(read_numeric(c.text), c.value) << "'" << c.text << "'";
}

TEST(DecodeField, EachTypeAndTheEndOfFile) {
  FieldDef n{"P", 'N', 7, 3, 0}, c{"W", 'C', 4, 0, 0}, l{"L", 'L', 1, 0, 0};
  Value v = decode_field(n, "  1.960", false);
  ASSERT_TRUE(v.is_number());
  EXPECT_EQ(v.number().v, 1.9600000000000002);
  EXPECT_EQ(v.number().width, 7);
  EXPECT_EQ(v.number().dec, 3);
  EXPECT_EQ(decode_field(n, "  1.960", true).number().v, 0.0);
  EXPECT_EQ(decode_field(c, "ab  ", false).text(), "ab  ");
  EXPECT_EQ(decode_field(c, "ab  ", true).text(), "    ");
  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(std::get<bool>(decode_field(l, t, false).v)) << t;
  for (const char* t : {"F", "?", " "}) EXPECT_FALSE(std::get<bool>(decode_field(l, t, false).v)) << t;
  EXPECT_FALSE(std::get<bool>(decode_field(l, "T", true).v));
}

// The field write rule: what is stored, and which error the box is shown.
TEST(EncodeField, StoredBytesAndErrors) {
  struct Case {
    FieldDef f;
    Value v;
    const char* stored;  // nullptr: nothing written
    int code;            // 0: no box
    const char* subject = "";  // the field as the box names it
  } cases[] = {
      {{"LAT", 'N', 10, 5, 0}, Value(Number(52.3702157, 7)), "  52.37022", 0},
      {{"P", 'N', 7, 3, 0}, Value(Number(0.0625, 4)), "  0.063", 0},  // half away from zero
      {{"P", 'N', 7, 3, 0}, Value(Number(-0.0625, 4)), " -0.063", 0},
      {{"P", 'N', 7, 0, 0}, Value(Number(-0.4, 1)), "      0", 0},              // -0 prints as 0
      {{"P", 'N', 7, 3, 0}, Value(Number(1250.0)), "       ", kFieldOverflow, "t.p"},  // ignored: blank
      {{"P", 'N', 3, 0, 0}, Value(Number(999.0)), "999", 0},
      {{"P", 'N', 3, 0, 0}, Value(std::string("1")), nullptr, kTypeMismatch, "t.p"},
      {{"W", 'C', 4, 0, 0}, Value(std::string("ab")), "ab  ", 0},
      {{"W", 'C', 4, 0, 0}, Value(std::string("abcd   ")), "abcd", 0},  // only blanks cut: no box
      {{"W", 'C', 4, 0, 0}, Value(std::string("abcdef")), "abcd", kFieldOverflow, "t.w"},
      {{"W", 'C', 4, 0, 0}, Value(Number(1)), nullptr, kTypeMismatch, "t.w"},
      {{"L", 'L', 1, 0, 0}, Value(true), "T", 0},
      {{"L", 'L', 1, 0, 0}, Value(false), "F", 0},
      {{"L", 'L', 1, 0, 0}, Value(std::string("T")), nullptr, kTypeMismatch, "t.l"},
  };
  for (const Case& c : cases) {
    RecordingBox box(true);
    BoxGuard guard(&box);
    std::string alias = "t";
    auto bytes = encode_field(c.f, c.v, FieldName{alias, c.f});
    std::string label = c.f.name + " " + (c.stored ? c.stored : "(none)");
    if (c.stored) {
      ASSERT_TRUE(bytes.has_value()) << label;
      EXPECT_EQ(*bytes, c.stored) << label;
    } else {
      EXPECT_FALSE(bytes.has_value()) << label;
    }
    if (c.code) {
      ASSERT_EQ(box.seen.size(), 1u) << label;
      EXPECT_EQ(box.seen[0].code, c.code) << label;
      EXPECT_EQ(box.seen[0].subject, c.subject) << label;
    } else {
      EXPECT_TRUE(box.seen.empty()) << label;
    }
  }
}

// A number written into its field without a text built is what
// encode_field stores; where it refuses, encode_field is left to raise
// what it raises (overflow, mismatch) or to handle a field it does not.
TEST(EncodeNumberInto, AsEncodeFieldOrNotAtAll) {
  struct Case {
    FieldDef f;
    Value v;
    bool fast;
  } cases[] = {
      {{"LAT", 'N', 10, 5, 0}, Value(Number(52.3702157, 7)), true},
      {{"P", 'N', 7, 3, 0}, Value(Number(-0.0625, 4)), true},
      {{"P", 'F', 7, 3, 0}, Value(Number(0.0625, 4)), true},
      {{"P", 'N', 7, 0, 0}, Value(Number(-0.4, 1)), true},
      {{"P", 'N', 6, 0, 0}, Value(Number(-0.0)), true},
      {{"P", 'N', 3, 0, 0}, Value(Number(999.0)), true},
      {{"P", 'N', 3, 0, 0}, Value(Number(999.5)), false},  // overflow: the box
      {{"P", 'N', 7, 3, 0}, Value(Number(1250.0)), false},
      {{"P", 'N', 3, 0, 0}, Value(std::string("1")), false},  // mismatch: the box
      {{"P", 'N', 0, 0, 0}, Value(Number(1)), false},          // no width
      {{"P", 'N', 20, 16, 0}, Value(Number(0.5)), false},      // decimals past the exact form
      {{"W", 'C', 4, 0, 0}, Value(Number(1)), false},
      {{"L", 'L', 1, 0, 0}, Value(Number(1)), false},
  };
  for (const Case& c : cases) {
    RecordingBox box(true);
    BoxGuard guard(&box);
    std::string alias = "t";
    char out[kFastNumberWidth];
    bool fast = encode_number_into(c.f, c.v, out);
    EXPECT_EQ(fast, c.fast) << c.f.name << " " << c.f.len << "," << c.f.dec;
    if (fast) {
      auto bytes = encode_field(c.f, c.v, FieldName{alias, c.f});
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(std::string(out, static_cast<size_t>(c.f.len)), *bytes);
      EXPECT_TRUE(box.seen.empty());
    }
  }
  // Every width a numeric field can have, every decimals the exact form
  // covers, values from one digit to more than the field holds.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mag(-6.0, 16.0);
  for (int i = 0; i < 20000; ++i) {
    RecordingBox box(true);
    BoxGuard guard(&box);
    std::string alias = "t";
    FieldDef f{"X", (i & 1) ? 'N' : 'F', 1 + static_cast<int>(rng() % 20), static_cast<int>(rng() % 16), 0};
    double x = std::pow(10.0, mag(rng)) * ((rng() & 1) ? -1 : 1);
    char out[kFastNumberWidth];
    bool fast = encode_number_into(f, x, out);
    auto bytes = encode_field(f, Value(Number(x)), FieldName{alias, f});
    ASSERT_TRUE(bytes.has_value());
    if (fast) {
      ASSERT_EQ(std::string(out, static_cast<size_t>(f.len)), *bytes) << x;
      ASSERT_TRUE(box.seen.empty()) << x;
    } else if (std::fabs(x * std::pow(10.0, f.dec)) < 1e15) {
      ASSERT_EQ(box.codes(), std::vector<int>{kFieldOverflow}) << x << " " << f.len << "," << f.dec;
    }
  }
}

}  // namespace
}  // namespace platform
