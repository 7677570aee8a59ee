#include "platform/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

// The plain model of an order: (key, record) pairs, stably sorted by key.
// Text keys are padded or cut to the width and compare by unsigned bytes.
struct TextModel {
  size_t width;
  std::vector<std::string> keys;  // by record - 1

  void set(long rec, std::string k) {
    k.resize(width, ' ');
    if (keys.size() < static_cast<size_t>(rec)) keys.resize(rec);
    keys[rec - 1] = k;
  }
  std::vector<long> order() const {
    std::vector<long> recs(keys.size());
    for (size_t i = 0; i < recs.size(); ++i) recs[i] = static_cast<long>(i) + 1;
    std::stable_sort(recs.begin(), recs.end(), [this](long x, long y) { return keys[x - 1] < keys[y - 1]; });
    return recs;
  }
  // The positions a search for want lands on: its first want.size() bytes
  // (at most the width) equal.
  std::vector<long> hits(const std::string& want) const {
    std::string w = want.substr(0, std::min(want.size(), width));
    std::vector<long> out;
    std::vector<long> recs = order();
    for (size_t p = 0; p < recs.size(); ++p) {
      if (keys[recs[p] - 1].compare(0, w.size(), w) == 0) out.push_back(static_cast<long>(p));
    }
    return out;
  }
};

std::vector<long> order_of(const Order& o) {
  std::vector<long> recs;
  for (long p = 0; p < o.size(); ++p) recs.push_back(o.record_at(p));
  return recs;
}

// Every position from the first hit on that matches, as Search reports it.
std::vector<long> search_hits(Order& o, const Value& v) {
  Order::Search s = o.search(v);
  std::vector<long> out;
  if (s.rec == 0) return out;
  EXPECT_EQ(o.record_at(s.pos), s.rec);
  out.push_back(s.pos);
  for (long p = s.pos + 1; p < o.size() && s.matches(p); ++p) out.push_back(p);
  return out;
}

// Keys from a small alphabet so that many repeat and share prefixes; some
// are short (padded) and some too long (cut).
std::string random_key(std::mt19937& rng, size_t width) {
  static const char kBytes[] = {'a', 'b', ' ', 'z', '\x7f', '\xe9'};
  size_t len = std::uniform_int_distribution<size_t>(0, width + 2)(rng);
  std::string k;
  for (size_t i = 0; i < len; ++i) k += kBytes[std::uniform_int_distribution<int>(0, 5)(rng)];
  return k;
}

class TextOrderAgainstModel : public ::testing::TestWithParam<int> {};

TEST_P(TextOrderAgainstModel, BuildUpdatesAndSearches) {
  const size_t width = static_cast<size_t>(GetParam());
  std::mt19937 rng(width * 7919 + 1);
  for (int round = 0; round < 20; ++round) {
    long n = std::uniform_int_distribution<long>(0, 300)(rng);
    TextModel m{width, {}};
    for (long r = 1; r <= n; ++r) m.set(r, random_key(rng, width));
    // Every third build starts from keys in a few stretches already in
    // order (merged, not sorted), every other third from the stored texts.
    if (round % 3 == 1) {
      size_t stretches = 1 + round % 4;
      for (size_t i = 0; i < stretches; ++i) {
        std::sort(m.keys.begin() + m.keys.size() * i / stretches, m.keys.begin() + m.keys.size() * (i + 1) / stretches);
      }
    }
    Order o = Order::text(static_cast<int>(width));
    if (round % 3 == 2) {
      o.build_texts(n, [&m](long r) { return std::string_view(m.keys[r - 1]); });
    } else {
      o.build(n, [&m](long r) { return Value(m.keys[r - 1]); });
    }
    ASSERT_EQ(o.check(), "");
    ASSERT_EQ(order_of(o), m.order());

    for (int step = 0; step < 60; ++step) {
      int what = std::uniform_int_distribution<int>(0, 3)(rng);
      if (what == 0 || (what == 1 && m.keys.empty())) {  // a new record
        long rec = static_cast<long>(m.keys.size()) + 1;
        std::string k = random_key(rng, width);
        m.set(rec, k);
        o.update(rec, Value(k));
      } else if (what == 1) {  // a changed key
        long rec = std::uniform_int_distribution<long>(1, static_cast<long>(m.keys.size()))(rng);
        std::string k = random_key(rng, width);
        m.set(rec, k);
        o.update(rec, Value(k));
      } else {  // a search, whole key or prefix
        std::string want = random_key(rng, width);
        if (what == 3 && !m.keys.empty()) {
          want = m.keys[std::uniform_int_distribution<size_t>(0, m.keys.size() - 1)(rng)];
        }
        ASSERT_EQ(search_hits(o, Value(want)), m.hits(want)) << "'" << want << "'";
      }
      ASSERT_EQ(o.check(), "") << "step " << step;
      ASSERT_EQ(order_of(o), m.order()) << "step " << step;
    }
  }
}

// Widths around the 8 bytes compared as one number and the 16 kept in a
// lookup slot.
INSTANTIATE_TEST_SUITE_P(Widths, TextOrderAgainstModel, ::testing::Values(1, 3, 8, 9, 16, 17, 30));

// first_of_each answers for every whole key (and every longer one, cut) the
// first record of that key in the model's order, 0 for an absent one; the
// widths around the 12 bytes a lookup slot holds.
class FirstOfEachAgainstModel : public ::testing::TestWithParam<int> {};

TEST_P(FirstOfEachAgainstModel, FindsTheFirstRecordOfEachKey) {
  const size_t width = static_cast<size_t>(GetParam());
  std::mt19937 rng(width * 104729 + 3);
  for (int round = 0; round < 10; ++round) {
    long n = std::uniform_int_distribution<long>(0, 400)(rng);
    TextModel m{width, {}};
    for (long r = 1; r <= n; ++r) m.set(r, random_key(rng, width));
    Order o = Order::text(static_cast<int>(width));
    o.build_texts(n, [&m](long r) { return std::string_view(m.keys[r - 1]); });
    std::vector<std::string> asked;
    for (int i = 0; i < 300; ++i) {
      std::string k = i % 2 && n > 0 ? m.keys[std::uniform_int_distribution<long>(0, n - 1)(rng)]
                                      : random_key(rng, width);
      k.resize(width + (i % 5 == 0 ? 3 : 0), i % 7 == 0 ? 'z' : ' ');
      asked.push_back(k);
      if (i % 4 == 0) asked.push_back(k);  // a key right after itself
      if (i % 9 == 0) asked.push_back(k.substr(0, width) + "+other tail");  // the same whole key
    }
    std::vector<std::string_view> keys(asked.begin(), asked.end());
    ASSERT_TRUE(o.whole_keys(keys));
    std::vector<uint32_t> got;
    o.first_of_each(keys, &got);
    ASSERT_EQ(got.size(), asked.size());
    std::vector<long> order = m.order();
    for (size_t i = 0; i < asked.size(); ++i) {
      std::string whole = asked[i].substr(0, width);
      long want = 0;
      for (long r : order) {
        if (m.keys[r - 1] == whole) {
          want = r;
          break;
        }
      }
      EXPECT_EQ(got[i], static_cast<uint32_t>(want)) << "key \"" << whole << "\"";
    }
    EXPECT_EQ(o.check(), "");
  }
  Order o = Order::text(static_cast<int>(width));
  EXPECT_FALSE(o.whole_keys({std::string_view("a").substr(0, width > 1 ? 1 : 0)}));
}

INSTANTIATE_TEST_SUITE_P(Widths, FirstOfEachAgainstModel, ::testing::Values(1, 8, 11, 12, 13, 16, 40));

TEST(NumericOrder, AgainstModelWithUpdates) {
  std::mt19937 rng(42);
  // Quarters are exact at 2 decimals, so the model needs no rounding.
  auto key = [&rng] { return std::uniform_int_distribution<int>(-20, 20)(rng) / 4.0; };
  std::vector<double> keys;
  for (int r = 0; r < 200; ++r) keys.push_back(key());
  // Two stretches in key order: merged, ties in record order.
  std::vector<double> halves = keys;
  std::sort(halves.begin(), halves.begin() + 100);
  std::sort(halves.begin() + 100, halves.end());
  Order merged = Order::numeric(2);
  merged.build(200, [&halves](long r) { return Value(Number(halves[r - 1], 2)); });
  ASSERT_EQ(merged.check(), "");
  std::vector<long> want(200);
  for (long r = 1; r <= 200; ++r) want[r - 1] = r;
  std::stable_sort(want.begin(), want.end(), [&halves](long x, long y) { return halves[x - 1] < halves[y - 1]; });
  ASSERT_EQ(order_of(merged), want);
  Order o = Order::numeric(2);
  o.build(static_cast<long>(keys.size()), [&keys](long r) { return Value(Number(keys[r - 1], 2)); });
  auto model = [&keys] {
    std::vector<long> recs(keys.size());
    for (size_t i = 0; i < recs.size(); ++i) recs[i] = static_cast<long>(i) + 1;
    std::stable_sort(recs.begin(), recs.end(), [&keys](long x, long y) { return keys[x - 1] < keys[y - 1]; });
    return recs;
  };
  ASSERT_EQ(o.check(), "");
  ASSERT_EQ(order_of(o), model());
  for (int step = 0; step < 300; ++step) {
    long rec = std::uniform_int_distribution<long>(1, static_cast<long>(keys.size()) + 1)(rng);
    double k = key();
    if (rec > static_cast<long>(keys.size())) keys.push_back(k);
    keys[rec - 1] = k;
    o.update(rec, Value(Number(k, 2)));
    ASSERT_EQ(o.check(), "");
    ASSERT_EQ(order_of(o), model());
    double want = key();
    std::vector<long> expect, recs = model();
    for (size_t p = 0; p < recs.size(); ++p) {
      if (keys[recs[p] - 1] == want) expect.push_back(static_cast<long>(p));
    }
    ASSERT_EQ(search_hits(o, Value(Number(want, 2))), expect) << want;
  }
}

TEST(NumericOrder, KeysEqualWithinHalfAUnitOfTheLastDecimal) {
  const double keys[] = {1.004, 0.996, 1.006, -0.004, 0.0};
  Order o = Order::numeric(2);
  o.build(5, [&keys](long r) { return Value(Number(keys[r - 1], 3)); });
  EXPECT_EQ(o.check(), "");
  // 1.004 and 0.996 both key as 1.00; -0.004 and 0 both as 0, record order.
  EXPECT_EQ(order_of(o), (std::vector<long>{4, 5, 1, 2, 3}));
  EXPECT_EQ(search_hits(o, Value(Number(1.0, 0))), (std::vector<long>{2, 3}));
  EXPECT_EQ(search_hits(o, Value(Number(-0.001, 3))), (std::vector<long>{0, 1}));
  // A text searched in a numeric order is 0.
  EXPECT_EQ(search_hits(o, Value(std::string("1"))), (std::vector<long>{0, 1}));
}

TEST(TextOrder, OtherValuesKeyAsTheirText) {
  Order o = Order::text(4);
  o.build(3, [](long r) {
    if (r == 1) return Value(Number(7, 0));  // "         7" cut to 4 bytes
    if (r == 2) return Value();              // nothing: blanks
    return Value(std::string("ab"));
  });
  EXPECT_EQ(o.check(), "");
  EXPECT_EQ(order_of(o), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(search_hits(o, Value(std::string("    "))), (std::vector<long>{0, 1}));
  EXPECT_EQ(search_hits(o, Value(std::string(""))), (std::vector<long>{0, 1, 2}));  // empty matches all
  EXPECT_EQ(search_hits(o, Value(std::string("abx"))), std::vector<long>{});
}

TEST(TextOrder, FileImageHoldsRecordsInKeyOrder) {
  Order o = Order::text(2);
  const char* keys[] = {"b", "a", "b"};
  o.build(3, [&keys](long r) { return Value(std::string(keys[r - 1])); });
  std::string expect = "quorvex index text width 2 entries 3\n";
  expect += std::string("\x02\0\0\0\x01\0\0\0\x03\0\0\0", 12);
  EXPECT_EQ(o.file_image(), expect);
  Order n = Order::numeric(0);
  n.build(0, [](long) { return Value(); });
  EXPECT_EQ(n.file_image(), "quorvex index numeric width 0 entries 0\n");
}

TEST(TextOrder, LookAheadFindsWhatTheSearchWill) {
  Order o = Order::text(3);
  const char* keys[] = {"xyz", "abc", "abc"};
  o.build(3, [&keys](long r) { return Value(std::string(keys[r - 1])); });
  EXPECT_EQ(o.peek_first("abc"), 0);  // the lookup table comes with the first whole-key search
  EXPECT_EQ(o.search(Value(std::string("xyz"))).rec, 1);
  EXPECT_EQ(o.peek_first("abcdef"), 2);
  EXPECT_EQ(o.peek_first("ab"), 0);  // no whole key
  EXPECT_EQ(o.peek_first("qqq"), 0);
  o.update(3, Value(std::string("aaa")));
  EXPECT_EQ(o.peek_first("abc"), 0);  // a changed key drops the table
  EXPECT_EQ(o.check(), "");
}

}  // namespace
}  // namespace platform
