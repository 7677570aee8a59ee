#include "platform/dbf.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kDescriptor = 32;
constexpr char kTerminator = 0x0D;
constexpr char kEndMark = 0x1A;

unsigned u8(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned long le16(const std::string& s, size_t i) { return u8(s, i) | (u8(s, i + 1) << 8); }
unsigned long le32(const std::string& s, size_t i) {
  return le16(s, i) | (static_cast<unsigned long>(le16(s, i + 2)) << 16);
}
void put16(std::string& s, size_t i, unsigned v) {
  s[i] = static_cast<char>(v & 0xFF);
  s[i + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, size_t i, unsigned long v) {
  put16(s, i, v & 0xFFFF);
  put16(s, i + 2, (v >> 16) & 0xFFFF);
}

// The dBASE III family: the low bits say 3 (with or without memo flags), plus
// the FoxPro variants whose header layout is the same up to the terminator.
bool known_version(unsigned v) {
  return (v & 0x07) == 3 || v == 0x30 || v == 0x31 || v == 0x32;
}

bool write_all(int fd, const char* data, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

// Parses the field descriptors of a header; returns the reason when they are
// not usable.
std::string parse_fields(const std::string& image, size_t header_len, size_t record_len,
                         std::vector<FieldDef>* out) {
  std::vector<FieldDef> fields;
  size_t pos = kHeader;
  int offset = 1;
  bool terminated = false;
  while (pos < header_len) {
    if (image[pos] == kTerminator) {
      terminated = true;
      break;
    }
    if (pos + kDescriptor > header_len) return "field descriptor cut off by the header length";
    FieldDef f;
    size_t n = 0;
    while (n < 11 && image[pos + n] != '\0') ++n;
    f.name.assign(image, pos, n);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    if (f.name.empty()) return "field without a name";
    f.type = static_cast<char>(std::toupper(u8(image, pos + 11)));
    // The dBASE and FoxPro type letters; any other byte is damage, and a
    // copy would carry it into tables that no reader opens.
    if (f.type == '\0' || std::string_view("CNFDLMIBYTGPV0@+O").find(f.type) == std::string_view::npos) {
      return "field " + f.name + " has an unknown type";
    }
    f.len = static_cast<int>(u8(image, pos + 16));
    f.dec = static_cast<int>(u8(image, pos + 17));
    if (f.type == 'C') {
      f.len += 256 * f.dec;  // wide character fields keep the high byte here
      f.dec = 0;
    }
    if (f.len <= 0) return "field " + f.name + " has no width";
    f.offset = offset;
    offset += f.len;
    if (static_cast<size_t>(offset) > record_len) return "field " + f.name + " runs past the record";
    fields.push_back(f);
    pos += kDescriptor;
  }
  (void)terminated;  // some writers leave it out when the descriptors fill the header
  if (fields.empty()) return "no fields";
  *out = std::move(fields);
  return "";
}

}  // namespace

namespace {

// Checks a header (the file's first bytes, at least the whole header when
// the file has one) against the size of the file.
std::string check_header(const std::string& head, size_t file_size) {
  if (file_size < kHeader + 1 || head.size() < kHeader + 1) return "shorter than a table header";
  if (!known_version(u8(head, 0))) return "unknown version byte";
  unsigned long count = le32(head, 4);
  size_t header_len = le16(head, 8);
  size_t record_len = le16(head, 10);
  if (header_len < kHeader + 1) return "header length too small";
  if (header_len > file_size || header_len > head.size()) return "header length beyond the end of the file";
  if (record_len < 2) return "record length too small";
  std::vector<FieldDef> fields;
  std::string why = parse_fields(head, header_len, record_len, &fields);
  if (!why.empty()) return why;
  unsigned long room = (file_size - header_len) / record_len;
  if (count > room) {
    return "header counts " + std::to_string(count) + " records, the file holds " +
           std::to_string(room);
  }
  return "";
}

// What read_all gives when the file ends before the bytes asked for.
constexpr int kEndedEarly = -1;

// Reads n bytes at offset at: 0 when they all came, kEndedEarly when the
// file ended first, else the errno of the read error.
int read_all(int fd, char* into, size_t n, size_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno != 0 ? errno : EIO;
    if (r == 0) return kEndedEarly;
    got += static_cast<size_t>(r);
  }
  return 0;
}

// A table that could not be made, with the system's reason ("Permission
// denied"), which is what the user can act on. Made right after the
// failure, while errno still holds it.
Status not_made(const char* text, const std::string& path) {
  int err = errno;
  return Status::failed(kWriteError, text, path, err != 0 ? std::strerror(err) : "");
}

Status written(bool ok, const char* text, const std::string& path) {
  return ok ? Status() : not_made(text, path);
}

}  // namespace

Status DbfFile::open(const std::string& path, std::unique_ptr<DbfFile>* out) {
  out->reset();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status::missing(path);
  auto corrupt = [&](const std::string& why) {
    return Status::failed(kCorruptTable, "not a valid table: " + why, path);
  };
  if (!S_ISREG(st.st_mode)) return corrupt("not a regular file");
  // A file that ends early is damaged (1012); a read error (a failing disk,
  // a lost network mount) is no damage of the table and is named with the
  // system's reason (101).
  auto unread = [&](int err) {
    if (err == kEndedEarly) return corrupt("shorter than its size");
    RunError e = read_error(path, err);
    return Status::failed(e.code, e.text, e.subject, e.detail);
  };

  std::unique_ptr<DbfFile> t(new DbfFile());
  t->path_ = path;
  t->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  t->writable_ = t->fd_ >= 0;
  if (t->fd_ < 0) t->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (t->fd_ < 0) {
    return Status::failed(kFileOpenError, std::string("file open error: ") + std::strerror(errno), path);
  }
  // The header first (it is at most 65535 bytes), then the records straight
  // into memory.
  size_t size = static_cast<size_t>(st.st_size);
  std::string image(std::min<size_t>(size, 65536), '\0');
  if (int err = read_all(t->fd_, image.data(), image.size(), 0); err != 0) return unread(err);
  std::string why = check_header(image, size);
  if (!why.empty()) return corrupt(why);

  t->version_ = static_cast<unsigned char>(image[0]);
  t->count_ = static_cast<long>(le32(image, 4));
  t->header_len_ = static_cast<int>(le16(image, 8));
  t->record_len_ = static_cast<int>(le16(image, 10));
  parse_fields(image, t->header_len_, t->record_len_, &t->fields_);
  for (size_t i = 0; i < t->fields_.size(); ++i) {
    t->by_name_.emplace(lower(t->fields_[i].name), static_cast<int>(i));  // the first of equal names wins
  }
  // The records are read where they lie: no copy of a large table is made,
  // and every change made through the mapping is at once in the file.
  size_t len = t->header_len_ + static_cast<size_t>(t->count_) * t->record_len_;
  if (t->count_ > 0) {
    int prot = t->writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
    void* m = ::mmap(nullptr, len, prot, MAP_SHARED, t->fd_, 0);
    if (m != MAP_FAILED) {
      t->map_ = static_cast<char*>(m);
      t->map_len_ = len;
      t->mapped_count_ = t->count_;
      *out = std::move(t);
      return Status();
    }
  }
  t->tail_.resize(len - t->header_len_);
  if (int err = read_all(t->fd_, t->tail_.data(), t->tail_.size(), t->header_len_); err != 0)
    return unread(err);
  *out = std::move(t);
  return Status();
}

DbfFile::~DbfFile() {
  write_held();  // what is still held; nobody is left to tell of a failure
  if (map_) ::munmap(map_, map_len_);
  if (fd_ >= 0) ::close(fd_);
}

int DbfFile::field_index(const std::string& name) const {
  // Most lookups repeat one of a few names exactly as written before; a
  // short list compared byte for byte beats hashing the name. A table read
  // field by field (the co-occurrence matrix) has its names hashed.
  for (const auto& [asked, fi] : recent_) {
    if (asked == name) return fi;
  }
  auto hit = seen_.find(name);
  if (hit != seen_.end()) return hit->second;
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  auto it = by_name_.find(first == std::string::npos ? "" : lower(name.substr(first, last - first + 1)));
  int fi = it == by_name_.end() ? -1 : it->second;
  if (recent_.size() < 8) {
    recent_.emplace_back(name, fi);
  } else if (seen_.size() < 8192) {
    seen_.emplace(name, fi);
  }
  return fi;
}

bool DbfFile::fits(std::vector<FieldDef>& fields, int* record_len) {
  int offset = 1;
  for (auto& f : fields) {
    if (f.name.empty() || f.len <= 0) return false;
    if (f.type != 'C' && f.len > 255) return false;
    if (f.len > 65535) return false;
    f.offset = offset;
    offset += f.len;
  }
  if (fields.empty() || offset > 65535 || kHeader + kDescriptor * fields.size() + 1 > 65535) {
    return false;
  }
  *record_len = offset;
  return true;
}

Status DbfFile::copy_whole(const std::string& path) const {
  std::vector<FieldDef> laid = fields_;
  int len = 0;
  if (!fits(laid, &len)) return not_made("cannot create table", path);
  std::vector<std::string_view> parts;
  std::string records;
  if (len != record_len_) {
    // Some writers pad their records past the last field: the copy keeps
    // only the fields.
    for (long n = 1; n <= count_; ++n) records.append(record_ptr(n), len);
    parts.emplace_back(records);
  } else {
    if (mapped_count_ > 0) {
      parts.emplace_back(map_ + header_len_, static_cast<size_t>(mapped_count_) * record_len_);
    }
    parts.emplace_back(tail_);
  }
  return written(write_parts(path, fields_, parts), "cannot create table", path);
}

bool DbfFile::write_parts(const std::string& path, const std::vector<FieldDef>& in,
                          const std::vector<std::string_view>& parts) {
  errno = 0;  // on failure, the system's reason or none
  std::vector<FieldDef> fields = in;
  int record_len = 0;
  if (!fits(fields, &record_len)) return false;
  size_t count = 0;
  for (auto part : parts) count += part.size() / record_len;
  size_t header_len = kHeader + kDescriptor * fields.size() + 1;

  std::string image(header_len, '\0');
  image[0] = 0x03;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  image[1] = static_cast<char>(tm.tm_year);  // years since 1900, as readers expect
  image[2] = static_cast<char>(tm.tm_mon + 1);
  image[3] = static_cast<char>(tm.tm_mday);
  put32(image, 4, count);
  put16(image, 8, static_cast<unsigned>(header_len));
  put16(image, 10, static_cast<unsigned>(record_len));
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    size_t at = kHeader + i * kDescriptor;
    std::string name = f.name.substr(0, 10);
    for (size_t k = 0; k < name.size(); ++k) {
      image[at + k] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
    }
    // A copy carries no memo file, and a dBASE III reader knows only these
    // types: other fields keep their bytes as characters.
    char type = std::string_view("CNFDL").find(f.type) == std::string_view::npos ? 'C' : f.type;
    image[at + 11] = type;
    if (type == 'C') {
      image[at + 16] = static_cast<char>(f.len & 0xFF);
      image[at + 17] = static_cast<char>((f.len >> 8) & 0xFF);
    } else {
      image[at + 16] = static_cast<char>(f.len);
      image[at + 17] = static_cast<char>(f.dec);
    }
  }
  image[header_len - 1] = kTerminator;
  const char end_mark = kEndMark;

  // A deletion flag is '*' or a blank; a damaged source's other bytes are
  // written as blanks, as they read (not deleted).
  std::vector<std::string> fixed(parts.size());
  std::vector<std::string_view> body;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i].substr(0, parts[i].size() / record_len * record_len);
    for (size_t at = 0; at < part.size(); at += record_len) {
      if (part[at] == '*' || part[at] == ' ') continue;
      if (fixed[i].empty()) fixed[i] = std::string(part);
      fixed[i][at] = ' ';
    }
    body.push_back(fixed[i].empty() ? part : std::string_view(fixed[i]));
  }

  // Invariant 1: readers see the old table or the complete new one.
  AtomicFile out(path, AtomicFile::Then::kChanged);
  out.write(image);
  for (auto part : body) out.write(part);
  out.write(std::string_view(&end_mark, 1));
  return out.commit();
}

std::string DbfFile::blank_record() const { return std::string(record_len_, ' '); }

bool DbfFile::write_at(long offset, const char* data, size_t n) {
  return writable_ && write_all(fd_, data, n, offset);
}

bool DbfFile::write_count() {
  std::string c(4, '\0');
  put32(c, 0, static_cast<unsigned long>(on_disk()));
  return write_at(4, c.data(), 4);
}

Status DbfFile::change(long n, size_t at, const char* bytes, size_t len) {
  if (n <= mapped_count_) {
    std::memcpy(map_ + header_len_ + at, bytes, len);
    return Status();
  }
  if (n <= on_disk() && !write_at(header_len_ + static_cast<long>(at), bytes, len)) return write_error();
  std::memcpy(tail_.data() + (at - static_cast<size_t>(mapped_count_) * record_len_), bytes, len);
  return Status();
}

Status DbfFile::write_field(long n, int field, std::string_view bytes) {
  if (!writable_) return write_error();
  const FieldDef& f = fields_[field];
  size_t at = static_cast<size_t>(n - 1) * record_len_ + f.offset;
  size_t len = static_cast<size_t>(f.len);
  size_t k = std::min(bytes.size(), len);
  std::string_view have = field_bytes(n, field);
  if (have.substr(0, k) == bytes.substr(0, k) && have.find_first_not_of(' ', k) == std::string_view::npos) {
    return Status();  // unchanged
  }
  if (bytes.size() >= len) return change(n, at, bytes.data(), len);
  scratch_.assign(bytes);  // padded with blanks, without a new buffer per call
  scratch_.resize(len, ' ');
  return change(n, at, scratch_.data(), len);
}

Status DbfFile::set_deleted(long n, bool deleted) {
  size_t at = static_cast<size_t>(n - 1) * record_len_;
  char flag = deleted ? '*' : ' ';
  if (*record_ptr(n) == flag) return Status();
  if (!writable_) return write_error();
  return change(n, at, &flag, 1);
}

Status DbfFile::append(const std::string& rec) {
  if (holding_) {
    if (!writable_) return write_error();
    size_t at = tail_.size();
    tail_ += rec;
    tail_.resize(at + record_len_, ' ');
    ++count_;
    ++held_;
    // Many held records are written in pieces, so that memory does not grow
    // with the table.
    if (static_cast<size_t>(held_) * record_len_ < kTailLimit) return Status();
    return write_held_piece();
  }
  std::string r = rec;
  r.resize(record_len_, ' ');
  r += kEndMark;
  // Invariant 3: the record and the end mark first, then the count.
  long at = header_len_ + count_ * static_cast<long>(record_len_);
  if (!write_at(at, r.data(), r.size())) {
    cut_back(at);
    return write_error();
  }
  ++count_;
  if (!write_count()) {
    --count_;
    cut_back(at);
    return write_error();
  }
  r.pop_back();
  tail_ += r;
  if (tail_.size() >= kTailLimit) map_all();
  return Status();
}

Status DbfFile::write_held() {
  holding_ = false;
  return write_held_piece();
}

Status DbfFile::write_held_piece() {
  if (held_ == 0) return Status();
  long held = held_;
  size_t len = static_cast<size_t>(held) * record_len_;
  long at = header_len_ + (count_ - held) * static_cast<long>(record_len_);
  held_ = 0;
  // Invariant 3: every record and the end mark, then the count. The records
  // are written from where they are held, without a copy.
  if (write_at(at, tail_.data() + (tail_.size() - len), len) &&
      write_at(at + static_cast<long>(len), &kEndMark, 1) && write_count()) {
    if (tail_.size() >= kTailLimit) map_all();
    return Status();
  }
  count_ -= held;  // not in the file: they are dropped
  tail_.resize(tail_.size() - len);
  cut_back(at);
  return write_error();
}

void DbfFile::cut_back(long at) {
  // A record written in part (a full disk) would read as one more record:
  // the file ends again after the counted ones.
  int saved = errno;
  if (::ftruncate(fd_, at) == 0) write_at(at, &kEndMark, 1);
  errno = saved;
}

void DbfFile::mind_memory() {
  constexpr unsigned kVisits = 1 << 16;
  constexpr size_t kLargeTable = 64 << 20;
  if (++visits_ < kVisits) return;
  visits_ = 0;
  if (map_len_ >= kLargeTable) ::madvise(map_, map_len_, MADV_DONTNEED);
}

void DbfFile::map_all() {
  // Appended records are kept in memory only until there are many of them;
  // then the mapping is made anew over the whole file, so that memory does
  // not grow with the table.
  size_t len = header_len_ + static_cast<size_t>(count_) * record_len_;
  int prot = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
  void* m = ::mmap(nullptr, len, prot, MAP_SHARED, fd_, 0);
  if (m == MAP_FAILED) return;
  if (map_) ::munmap(map_, map_len_);
  map_ = static_cast<char*>(m);
  map_len_ = len;
  mapped_count_ = count_;
  tail_.clear();
}

Status DbfFile::create(const std::string& path, const std::vector<FieldDef>& fields) {
  return written(write_parts(path, fields, {std::string_view()}), "cannot create table", path);
}

Status DbfFile::write_whole(const std::string& path, const std::vector<FieldDef>& fields,
                            const std::string& records) {
  return written(write_parts(path, fields, {records}), "cannot rewrite table", path);
}

Status DbfFile::lay_out(std::vector<FieldDef>& fields, const std::string& source) {
  int record_len = 0;
  if (!fits(fields, &record_len)) return Status::failed(kCorruptTable, "invalid table structure", source);
  return Status();
}

}  // namespace platform
