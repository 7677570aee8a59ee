// Text operations, on raw bytes.
//
// Choices left open by the header, made here:
//   - substr(s, i, n): i < 1 counts as 1; n = 0 gives ""; n < 0 (the
//     default, n omitted) runs to the end.
//   - at() of an empty needle is 0; strtran() with an empty text to replace
//     returns s unchanged.
//   - chr(n) is the byte n mod 256 (negative n wraps: chr(-1) is 0xFF).
//   - val() skips leading blanks (32 only); "+" is accepted as a sign; ".5"
//     reads 0.5; a sign or point without digits reads 0 with 0 decimals;
//     more than 500 fraction digits count as 500 decimals.
#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {
constexpr size_t kMaxValDecimals = 500;  // as Number text counts them
}  // namespace

std::string ltrim(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

std::string trim(const std::string& s) { return s.substr(0, trimmed_len(s)); }

std::string trim(std::string&& s) {
  s.resize(trimmed_len(s));
  return std::move(s);
}

std::string alltrim(const std::string& s) { return ltrim(trim(s)); }

std::string ltrim(const Number& n) { return ltrim(str(n)); }

std::string trim(const Number& n) { return trim(str(n)); }

std::string substr(const std::string& s, long i, long n) {
  if (i < 1) i = 1;
  if (n == 0 || static_cast<unsigned long>(i) > s.size()) return std::string();
  size_t from = static_cast<size_t>(i - 1);
  if (n < 0) return s.substr(from);
  return s.substr(from, static_cast<size_t>(n));
}

long at(const std::string& needle, const std::string& s) {
  if (needle.empty()) return 0;
  size_t p = s.find(needle);
  return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

std::string strtran(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();  // go on after the replaced text: no rescanning
  }
  out.append(s, pos, std::string::npos);
  return out;
}

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int asc(const std::string& s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

std::string chr(int code) { return std::string(1, static_cast<char>(static_cast<unsigned char>(code & 0xFF))); }

std::string space(long n) { return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), ' '); }

long len(const std::string& s) { return static_cast<long>(s.size()); }

Number val(const std::string& s) {
  size_t i = 0;
  const size_t end = s.size();
  auto digit = [&](size_t k) { return k < end && s[k] >= '0' && s[k] <= '9'; };
  while (i < end && s[i] == ' ') ++i;
  bool negative = false;
  if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t start = i;
  size_t int_digits = 0;
  while (digit(i)) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < end && s[i] == '.') {
    size_t k = i + 1;
    while (digit(k)) ++k, ++frac_digits;
    if (frac_digits > 0 || int_digits > 0) i = k;
  }
  if (int_digits == 0 && frac_digits == 0) return Number(0.0, 0);
  // from_chars reads the digits exactly (correctly rounded) and, unlike
  // strtod, whatever the locale's decimal point.
  double v = 0.0;
  auto r = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the doubles: too large when the whole part is not 0, else too small.
    bool large = s.find_first_not_of('0', start) < start + int_digits;
    v = large ? HUGE_VAL : 0.0;
  }
  if (negative && v != 0.0) v = -v;  // "-0" reads as 0
  return Number(v, static_cast<int>(std::min<size_t>(frac_digits, kMaxValDecimals)));
}

bool text_eq(const std::string& left, const std::string& right) {
  if (right.size() > left.size()) return false;
  return left.compare(0, right.size(), right) == 0;
}

bool text_exact(const std::string& left, const std::string& right) { return left == right; }

}  // namespace platform
