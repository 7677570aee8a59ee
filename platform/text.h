// Text operations of the run, on raw bytes: positions count from 1 and
// comparisons are by unsigned bytes. Only the blank (32) is trimmed.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/number.h"

namespace platform {

std::string ltrim(const std::string& s);
std::string trim(const std::string& s);  // trailing blanks
std::string trim(std::string&& s);       // the same, reusing s
std::string_view trim_view(std::string_view s);  // the same, without a copy (below)
size_t leading_blanks(std::string_view s);       // how many blanks s begins with (below)
std::string alltrim(const std::string& s);
std::string ltrim(const Number& n);  // str(n) first
std::string trim(const Number& n);

std::string substr(const std::string& s, long i, long n = -1);  // n < 0: to the end when omitted
long at(const std::string& needle, const std::string& s);  // 0 when absent
std::string strtran(const std::string& s, const std::string& from, const std::string& to);
std::string lower(const std::string& s);
int asc(const std::string& s);
std::string chr(int code);
std::string space(long n);
long len(const std::string& s);
Number val(const std::string& s);

// "=" with exact comparison off: the right text is a prefix of the left one.
bool text_eq(const std::string& left, const std::string& right);
// "==": same length, same bytes.
bool text_exact(const std::string& left, const std::string& right);

// Numbers and matrix cells are stored right-aligned behind blanks: eight
// (or four) bytes at a time, the first other byte found by its bit in one
// word; the last word read overlaps the one before it, whose bytes were
// blanks, instead of going on byte by byte. Inline: every numeric field
// read starts here.
inline size_t leading_blanks(std::string_view s) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
  const size_t n = s.size();
  const char* p = s.data();
  if (n >= 8) {
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    uint64_t w;
    for (size_t i = 0;; i += 8) {
      size_t at = i + 8 <= n ? i : n - 8;
      std::memcpy(&w, p + at, 8);
      if (uint64_t other = w ^ kBlanks) return at + static_cast<size_t>(__builtin_ctzll(other)) / 8;
      if (at + 8 == n) return n;
    }
  }
  if (n >= 4) {
    constexpr uint32_t kBlanks = 0x20202020U;
    uint32_t w;
    std::memcpy(&w, p, 4);
    if (uint32_t other = w ^ kBlanks) return static_cast<size_t>(__builtin_ctz(other)) / 8;
    std::memcpy(&w, p + n - 4, 4);
    if (uint32_t other = w ^ kBlanks) return n - 4 + static_cast<size_t>(__builtin_ctz(other)) / 8;
    return n;
  }
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  return i;
}

// The length of s without its trailing blanks. Fields are mostly blanks at
// their end: a word at a time from the end, the first word read
// overlapping the one after it instead of going on byte by byte.
inline size_t trimmed_len(std::string_view s) {
  const size_t n = s.size();
  const char* p = s.data();
  if (n >= 8) {
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    uint64_t w;
    for (size_t end = n;;) {
      size_t at = end >= 8 ? end - 8 : 0;
      std::memcpy(&w, p + at, 8);
      if (uint64_t other = w ^ kBlanks) return at + static_cast<size_t>(63 - __builtin_clzll(other)) / 8 + 1;
      if (at == 0) return 0;
      end = at;
    }
  }
  if (n >= 4) {
    constexpr uint32_t kBlanks = 0x20202020U;
    uint32_t w;
    std::memcpy(&w, p + n - 4, 4);
    if (uint32_t other = w ^ kBlanks) return n - 4 + static_cast<size_t>(31 - __builtin_clz(other)) / 8 + 1;
    std::memcpy(&w, p, 4);
    if (uint32_t other = w ^ kBlanks) return static_cast<size_t>(31 - __builtin_clz(other)) / 8 + 1;
    return 0;
  }
  size_t len = n;
  while (len > 0 && p[len - 1] == ' ') --len;
  return len;
}

inline std::string_view trim_view(std::string_view s) { return s.substr(0, trimmed_len(s)); }

}  // namespace platform
