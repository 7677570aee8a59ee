// The saved-variables file. Two layouts share the file: byte 11 is the type
// byte of the first layout-1 header (a letter with the high bit set) and a
// byte below 0x80 in the first layout-2 descriptor.
//
// Every read goes through Reader, which refuses to move past the end of the
// bytes; lengths and counts are only trusted as far as the bytes really hold
// them, and nothing is sized from them in advance.
#include "platform/memfile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/interrupt.h"

namespace platform {

namespace {

constexpr size_t kHeader = 32;       // layout-1 header, layout-2 descriptor
constexpr size_t kName2 = 10;        // layout-2 name
constexpr size_t kMinFile = 12;      // enough to hold byte 11
constexpr int kMaxDepth = 64;        // nested arrays deeper than this are damage
constexpr long kJulianOffset = 1721425;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : b_(bytes) {}

  size_t left() const { return b_.size() - pos_; }
  bool at_end() const { return pos_ == b_.size(); }

  // The next n bytes, or nothing (and no move) when fewer are left.
  std::optional<std::string_view> take(size_t n) {
    if (n > left()) return std::nullopt;
    std::string_view s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

unsigned byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

uint32_t u32_at(std::string_view s, size_t i) {
  return byte_at(s, i) | byte_at(s, i + 1) << 8 | byte_at(s, i + 2) << 16 |
         static_cast<uint32_t>(byte_at(s, i + 3)) << 24;
}

int32_t i32_at(std::string_view s, size_t i) { return static_cast<int32_t>(u32_at(s, i)); }

double double_at(std::string_view s, size_t i) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = bits << 8 | byte_at(s, i + k);
  return std::bit_cast<double>(bits);
}

// The bytes before the first NUL.
std::string up_to_nul(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// Text data ends in a NUL. A NUL before the last byte is damage; data without
// any NUL is taken whole.
std::optional<Value> text_value(std::string_view data) {
  size_t nul = data.find('\0');
  if (nul != std::string_view::npos && nul + 1 != data.size()) return std::nullopt;
  return Value(std::string(data.substr(0, nul)));
}

Date julian_date(double julian) {
  // Out of range or not a number: the empty date (day number 0).
  if (!(std::fabs(julian) < 1e15)) julian = 0;
  return Date{static_cast<long>(julian) - kJulianOffset};
}

// Layout-1 numbers were written from a decimal value; the stored double is
// brought back to its d decimals unless that would change it visibly.
double normalise(double x, int d) {
  double scale = std::pow(10.0, d);
  double m = std::trunc(std::fabs(x) * scale + 0.001) / scale;
  if (x < 0) m = -m;
  return std::fabs(m - x) > 0.49 ? x : m;
}

// Reading one entry's value: false when the entry is damaged; otherwise
// `out` holds the value, or nothing for U.
using Slot = std::optional<Value>;

// An array of count elements, each read by read_item at the next depth.
// Nothing is allocated from the count: a damaged one runs out of bytes.
template <class ReadItem>
bool read_array(unsigned long count, int depth, Slot& out, ReadItem read_item) {
  if (depth >= kMaxDepth) return false;
  auto items = std::make_shared<Array>();
  for (unsigned long i = 0; i < count; ++i) {
    Slot item;
    if (!read_item(depth + 1, item)) return false;
    items->emplace_back();  // an undefined element stays nil
    if (item) items->back() = std::move(*item);
  }
  out = Value(std::move(items));
  return true;
}

// ---- layout 1: 32-byte header, then data ----

bool read_value1(Reader& r, int depth, Slot& out);

bool value1_from(Reader& r, std::string_view h, int depth, Slot& out) {
  unsigned len = byte_at(h, 16) | byte_at(h, 17) << 8;
  switch (byte_at(h, 11) & 0x7F) {
    case 'C':
    case 'E':
    case 'M':
    case 'V': {
      auto data = r.take(len);
      if (!data) return false;
      out = text_value(*data);
      return out.has_value();
    }
    case 'N':
    case 'F':
    case 'I': {
      auto data = r.take(8);
      if (!data) return false;
      int d = byte_at(h, 17);
      out = Value(Number(normalise(double_at(*data, 0), d), d));
      return true;
    }
    case 'D': {
      auto data = r.take(8);
      if (!data) return false;
      out = Value(julian_date(double_at(*data, 0)));
      return true;
    }
    case 'L': {
      auto data = r.take(1);
      if (!data) return false;
      out = Value(byte_at(*data, 0) != 0);
      return true;
    }
    case 'A':
      return read_array(len, depth, out, [&r](int d, Slot& item) { return read_value1(r, d, item); });
    case 'S': {
      // A saved screen is the screen's bytes, kept as text.
      auto data = r.take(len);
      if (!data) return false;
      out = Value(std::string(*data));
      return true;
    }
    case 'U':
      out.reset();
      return true;
    default:
      return false;
  }
}

// An array element: a whole entry whose name is ignored.
bool read_value1(Reader& r, int depth, Slot& out) {
  auto h = r.take(kHeader);
  return h && value1_from(r, *h, depth, out);
}

void restore1(Reader& r, MemVars& vars) {
  // Fewer bytes than a header is the end: clean when nothing is left or the
  // rest starts with the end-of-file mark, damage otherwise. Either way the
  // restore stops here without a word.
  while (r.left() >= kHeader) {
    std::string_view h = *r.take(kHeader);
    Slot v;
    if (!value1_from(r, h, 0, v)) return;
    // Byte 10 of the name field is never part of the name.
    if (v) vars.set(up_to_nul(h.substr(0, 10)), std::move(*v));
  }
}

// ---- layout 2: 10-byte name, 32-byte descriptor, data for some types ----

bool read_value2(Reader& r, int depth, Slot& out) {
  auto d = r.take(kHeader);
  if (!d) return false;
  switch (byte_at(*d, 2)) {
    case 'C':
    case 'E':
    case 'M':
    case 'V': {
      auto data = r.take(u32_at(*d, 12));
      if (!data) return false;
      out = text_value(*data);
      return out.has_value();
    }
    case 'N':
    case 'F':
    case 'I':
      out = Value(Number(double_at(*d, 24), static_cast<int>(byte_at(*d, 16) | byte_at(*d, 17) << 8)));
      return true;
    case 'D':  // a Julian day number, as in layout 1
      out = Value(julian_date(i32_at(*d, 24)));
      return true;
    case 'L':
      out = Value(byte_at(*d, 24) == 'T');
      return true;
    case 'A': {
      // The dimension count (bytes 16-17) adds nothing: sub-arrays are elements.
      int32_t count = i32_at(*d, 12);
      if (count < 0) return false;
      return read_array(static_cast<unsigned long>(count), depth, out,
                        [&r](int d2, Slot& item) { return read_value2(r, d2, item); });
    }
    case 'S': {
      auto d2 = r.take(kHeader);
      if (!d2) return false;
      auto data = r.take(u32_at(*d2, 12));
      if (!data) return false;
      out = Value(std::string(*data));
      return true;
    }
    case 'U':
      out.reset();
      return true;
    default:
      return false;
  }
}

void restore2(Reader& r, MemVars& vars) {
  while (!r.at_end()) {
    auto name = r.take(kName2);
    if (!name) return;  // a name cut short
    Slot v;
    if (!read_value2(r, 0, v)) return;
    if (v) vars.set(up_to_nul(*name), std::move(*v));
  }
}

std::string with_extension(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return has_ext ? name : name + ".mem";
}

// The whole file, or nothing when it cannot be opened. A read error is
// error 101 with the system's reason; ignored, the bytes read before it are
// the whole file.
std::optional<std::string> read_file(const std::string& path) {
  int h = f_open(path);
  if (h < 0) return std::nullopt;
  std::string all;
  std::string chunk(1 << 16, '\0');
  int err = 0;
  for (;;) {
    check_interrupt();
    long got = f_read(h, chunk, static_cast<long>(chunk.size()));
    if (got > 0) all.append(chunk, 0, static_cast<size_t>(got));
    err = f_error(h);
    if (got <= 0 || err != 0) break;
  }
  f_close(h);
  if (err != 0) raise(read_error(path, err));
  return all;
}

}  // namespace

void restore_mem_bytes(const std::string& bytes, MemVars& vars) {
  if (bytes.size() < kMinFile) return;
  Reader r(bytes);
  if (static_cast<unsigned char>(bytes[11]) & 0x80)
    restore1(r, vars);
  else
    restore2(r, vars);
}

void restore_mem(const std::string& name, MemVars& vars, bool additive) {
  std::string path = with_extension(name);
  auto bytes = read_file(path);
  if (!bytes) {
    raise(kFileOpenError, "file open error", "RESTORE: opening '" + path + "'  ");
    return;  // ignored: nothing restored
  }
  if (!additive) vars.clear();
  restore_mem_bytes(*bytes, vars);
}

}  // namespace platform
