// DbfFile: one dBASE III table on disk, read and changed through a shared
// mapping of the file while it is open.
//
// Invariants kept at every moment, so that any DBF reader, and a run killed
// at any instant, find a valid table:
//   1. A table written whole (create, copy, pack) is written to a file
//      beside its target and renamed over it once complete.
//   2. A change in place (a field, a deletion mark) rewrites only the bytes
//      of that one record, never the header. The records present when the
//      table was opened are changed through a shared mapping of the file,
//      so a change is in the file (for every reader) the moment it is made,
//      without a system call per record.
//   3. An appended record, and the end mark after it, are on disk before
//      the header's record count includes it. An append that fails cuts the
//      file back to the counted records and the end mark. Appends that are
//      held (a bulk append) are written together, records first, then the
//      count.
// The header is the 32-byte dBASE III header, 32-byte field descriptors,
// the 0x0D terminator; records follow, each led by its deletion flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/status.h"

namespace platform {

struct FieldDef {
  std::string name;  // upper case on disk, compared without regard to case
  char type = 'C';   // C, N, F, D, L, M, ...
  int len = 0;
  int dec = 0;
  int offset = 0;    // within the record, after the deletion flag
};

class DbfFile {
 public:
  // Every call that can fail says how it ended in a Status (status.h) and
  // raises nothing.
  //
  // Opens path for reading and writing (read-only when it cannot be
  // written) into *out. Missing when the file is not there; failed
  // (kCorruptTable, the reason in the text) when it is not a valid table,
  // (kFileOpenError, "file read error", the system's reason in the detail)
  // when reading it failed.
  static Status open(const std::string& path, std::unique_ptr<DbfFile>* out);
  // Writes a new empty table (invariant 1).
  static Status create(const std::string& path, const std::vector<FieldDef>& fields);
  // Writes a table image of these fields and records (invariant 1).
  // records holds whole records back to back, deletion flags included.
  static Status write_whole(const std::string& path, const std::vector<FieldDef>& fields,
                            const std::string& records);
  // Gives the fields their offsets; fails when a field cannot be stored,
  // naming source, where the fields came from.
  static Status lay_out(std::vector<FieldDef>& fields, const std::string& source);

  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<FieldDef>& fields() const { return fields_; }
  int field_index(const std::string& name) const;  // -1 when absent
  long count() const { return count_; }
  int record_len() const { return record_len_; }

  // Record n (1-based) as raw bytes, deletion flag first.
  std::string_view record(long n) const { return std::string_view(record_ptr(n), record_len_); }
  const char* record_ptr(long n) const {
    if (n <= mapped_count_) return map_ + header_len_ + static_cast<size_t>(n - 1) * record_len_;
    return tail_.data() + static_cast<size_t>(n - 1 - mapped_count_) * record_len_;
  }
  std::string_view field_bytes(long n, int field) const {
    return std::string_view(record_ptr(n) + fields_[field].offset, fields_[field].len);
  }
  bool deleted(long n) const { return *record_ptr(n) == '*'; }
  // Writes a copy of this table to path (invariant 1).
  Status copy_whole(const std::string& path) const;

  // Changes in place (invariant 2).
  Status write_field(long n, int field, std::string_view bytes);  // padded or cut to the field
  Status set_deleted(long n, bool deleted);
  // Appends a record (invariant 3); rec holds the flag and all fields.
  Status append(const std::string& rec);
  // From here on appends stay in memory until write_held(), which writes
  // them in one piece and then the count (many are written in pieces of a
  // few megabytes); the destructor writes what is still held.
  void hold_appends() { holding_ = true; }
  Status write_held();
  std::string blank_record() const;
  // Called once per record a pass visits: now and then it lets go of the
  // pages of a large table read so far (they stay in the file and come
  // back when read again), so that one pass over a table of gigabytes does
  // not take as much memory. Small tables are left alone.
  void mind_memory();

 private:
  DbfFile() = default;
  static bool fits(std::vector<FieldDef>& fields, int* record_len);
  // The failure of a change of this table.
  Status write_error() const { return Status::failed(kWriteError, "write error", path_); }
  static bool write_parts(const std::string& path, const std::vector<FieldDef>& fields,
                          const std::vector<std::string_view>& parts);
  bool write_at(long offset, const char* data, size_t n);
  Status change(long n, size_t at, const char* bytes, size_t len);
  bool write_count();
  long on_disk() const { return count_ - held_; }
  void cut_back(long at);
  void map_all();
  Status write_held_piece();  // the held records so far, holding on

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string, int> by_name_;  // lower-case name to index
  mutable std::vector<std::pair<std::string, int>> recent_;  // the first names asked for
  mutable std::unordered_map<std::string, int> seen_;        // and the others
  // The records present at open are read and changed through a shared
  // mapping of the file; records appended since are kept in tail_.
  char* map_ = nullptr;  // the file from its start
  size_t map_len_ = 0;
  long mapped_count_ = 0;  // records inside the mapping
  std::string tail_;       // the records after them, back to back
  std::string scratch_;    // a field padded to its width
  static constexpr size_t kTailLimit = 8 << 20;  // bytes in tail_ before map_all()
  unsigned visits_ = 0;  // since mind_memory() last let go of pages
  long count_ = 0;
  long held_ = 0;  // the last records of tail_, not yet in the file
  bool holding_ = false;
  int header_len_ = 0;
  int record_len_ = 0;
  unsigned char version_ = 0x03;
};

}  // namespace platform
