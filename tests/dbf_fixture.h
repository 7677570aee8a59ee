// dbf_fixture: builds and reads dBASE III tables for tests, byte by byte.
//
// Deliberately shares no code with the program's table engine, so a test can
// set up input tables and check the tables the engine writes without trusting
// the engine to read its own mistakes back.
//
//   dbf_fixture::Table t({{"word", 'C', 80, 0}, {"patcount", 'N', 8, 0}});
//   t.add({"Paris, FR", dbf_fixture::num(12, 8, 0)});
//   t.add({"Lyon, FR", "3"}, /*deleted=*/true);   // short texts are padded
//   t.write(dir + "/words.dbf");
//   dbf_fixture::Read r = dbf_fixture::read(dir + "/geo.dbf");
//   r.field(0, "word")  // raw bytes of the first record's field
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dbf_fixture {

struct Field {
  std::string name;  // stored upper case, at most 10 characters
  char type;         // 'C' or 'N'
  int len;           // C up to 65535 (above 255 the decimals byte holds len / 256)
  int dec;           // N only
};

// Field text of a number: rounded by snprintf (ties on exact binary halves go
// to even, so give values that are exact at dec decimals) and right-aligned.
inline std::string num(double v, int len, int dec) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%*.*f", len, dec, v);
  if (n < 0 || n > len) throw std::length_error("number wider than its field");
  return buf;
}

inline void put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
inline unsigned get16(const std::string& s, size_t at) {
  return (unsigned char)s[at] | (unsigned char)s[at + 1] << 8;
}

struct Table {
  explicit Table(std::vector<Field> f) : fields(std::move(f)) {}

  std::vector<Field> fields;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> deleted;

  // Adds a record; a shorter text is padded with blanks, on the right for C
  // and on the left for N, as the fields hold them.
  void add(std::vector<std::string> row, bool del = false) {
    if (row.size() != fields.size()) throw std::invalid_argument("row size");
    for (size_t i = 0; i < row.size(); ++i) {
      size_t len = fields[i].len;
      if (row[i].size() > len) throw std::length_error("text wider than field " + fields[i].name);
      std::string pad(len - row[i].size(), ' ');
      row[i] = fields[i].type == 'N' ? pad + row[i] : row[i] + pad;
    }
    rows.push_back(std::move(row));
    deleted.push_back(del);
  }

  int record_len() const {
    int n = 1;  // deletion flag
    for (const Field& f : fields) n += f.len;
    return n;
  }

  // The whole file: header dated 2026-01-01, descriptors, 0x0D, records, 0x1A.
  std::string bytes() const {
    std::string s;
    s += char(0x03);
    s += char(126), s += char(1), s += char(1);  // years since 1900, month, day
    put32(s, uint32_t(rows.size()));
    put16(s, unsigned(32 + 32 * fields.size() + 1));
    put16(s, unsigned(record_len()));
    s.append(20, '\0');
    for (const Field& f : fields) {
      std::string name = f.name.substr(0, 10);
      for (char& c : name) c = char(std::toupper((unsigned char)c));
      name.resize(11, '\0');
      s += name;
      s += f.type;
      s.append(4, '\0');
      bool wide = f.type == 'C' && f.len > 255;
      s += char(f.len & 0xFF);
      s += char(wide ? f.len >> 8 : f.dec);
      s.append(14, '\0');
    }
    s += char(0x0D);
    for (size_t r = 0; r < rows.size(); ++r) {
      s += deleted[r] ? '*' : ' ';
      for (const std::string& v : rows[r]) s += v;
    }
    s += char(0x1A);
    return s;
  }

  bool write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string b = bytes();
    out.write(b.data(), std::streamsize(b.size()));
    return bool(out);
  }
};

// A table as found on disk. ok is false (with the reason in error) when the
// file is missing or its size does not match the header.
struct Read {
  bool ok = false;
  std::string error;
  unsigned char version = 0;
  uint32_t count = 0;  // record count from the header
  unsigned header_len = 0, record_len = 0;
  std::vector<Field> fields;
  std::vector<std::string> records;  // raw bytes after the deletion flag
  std::vector<bool> deleted;

  int index(const std::string& name) const {  // without regard to case; -1 if absent
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& f = fields[i].name;
      bool same = f.size() == name.size();
      for (size_t k = 0; same && k < f.size(); ++k)
        same = std::toupper((unsigned char)f[k]) == std::toupper((unsigned char)name[k]);
      if (same) return int(i);
    }
    return -1;
  }
  std::string field(size_t rec, size_t i) const {
    size_t at = 0;
    for (size_t k = 0; k < i; ++k) at += fields[k].len;
    return records.at(rec).substr(at, fields.at(i).len);
  }
  std::string field(size_t rec, const std::string& name) const {
    int i = index(name);
    if (i < 0) throw std::out_of_range("no field " + name);
    return field(rec, size_t(i));
  }
};

inline Read read(const std::string& path) {
  Read r;
  auto fail = [&r](std::string why) { r.error = std::move(why); return r; };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 33) return fail("shorter than a header");
  r.version = (unsigned char)s[0];
  r.count = get16(s, 4) | uint32_t(get16(s, 6)) << 16;
  r.header_len = get16(s, 8);
  r.record_len = get16(s, 10);
  for (size_t at = 32; at + 32 <= r.header_len && s[at] != 0x0D; at += 32) {
    Field f;
    f.name = s.substr(at, 11).c_str();  // up to the first NUL
    f.type = s[at + 11];
    f.len = (unsigned char)s[at + 16];
    f.dec = (unsigned char)s[at + 17];
    if (f.type == 'C') f.len += 256 * f.dec, f.dec = 0;
    r.fields.push_back(f);
  }
  size_t body = r.header_len + size_t(r.count) * r.record_len;
  if (s.size() != body && !(s.size() == body + 1 && s.back() == 0x1A))
    return fail("size " + std::to_string(s.size()) + " does not match the header");
  for (uint32_t i = 0; i < r.count; ++i) {
    size_t at = r.header_len + size_t(i) * r.record_len;
    r.deleted.push_back(s[at] == '*');
    r.records.push_back(s.substr(at + 1, r.record_len - 1));
  }
  r.ok = true;
  return r;
}

}  // namespace dbf_fixture
