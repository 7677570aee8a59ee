// Engine: the table engine as the run sees it. Three work areas, each holding
// one open table with its record position, controlling index, filter and
// relation. Every call acts on the current work area unless it names one.
//
// Keys, filters, conditions and actions are small callables. The engine runs
// them with their own work area selected, as the stored expressions of the
// run would be evaluated, and restores the selection afterwards, also when
// one throws.
//
// What a callable may do when the engine calls it: a key, filter or
// condition reads fields and memory variables only; it does not move a
// pointer, select an area or write. The engine is in the middle of a move
// when it calls one (building an order, landing on a visible record,
// following a relation), and a key's order is being rebuilt from the very
// record it reads. An action of eval() may write fields of the current
// record and read other areas; it leaves the selection as it found it.
//
// Names read the current area's field first and then the memory variable of
// that name. Failures go through raise() (errors.h): an operation on an empty
// area is error 322, a write to a name that is no field 306, a value too wide
// for its field 205.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf.h"
#include "platform/memvars.h"
#include "platform/value.h"
#include "platform/work_area.h"

namespace platform {

class Engine {
 public:
  static constexpr int kAreas = 3;

  explicit Engine(MemVars& vars);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  MemVars& vars() { return vars_; }

  // Work areas: 1 to 3, by number, by text "1".."3", by letter ("b" is 2) or
  // by the alias of the table open there.
  void select(int area);
  void select(const std::string& area);
  int selected() const { return current_; }
  bool used() const;        // the current area holds a table
  std::string alias() const;

  // Opens name + ".dbf" in the current area, closing what was there. A
  // missing table leaves the area empty without a message; a damaged one is
  // reported (kCorruptTable) and leaves the area empty.
  void use(const std::string& name);
  // False when use(name) would find the table missing. A directory or a
  // damaged table at that name exists: use() reports it.
  bool table_exists(const std::string& name) const;
  void close_area();
  void close_all();

  // Navigation in the controlling order, honouring the filter.
  void go_top();
  void go_bottom();
  void skip(long n = 1);
  void go_to(long recno);  // ignores the filter
  bool eof() const;
  bool bof() const;
  long recno() const;
  long lastrec() const;
  int fcount() const;
  std::string field_name(int pos) const;  // "" beyond the field count
  bool is_field(const std::string& name) const;

  // Reads: the field of the current area, else the memory variable (error
  // 307 when neither exists). At end of file fields read blank.
  Value get(const std::string& name);
  Number num(const std::string& name);       // a text reads as 0
  std::string text(const std::string& name); // a number reads as ""
  // A memory variable as num() reads a name that is no field.
  Number var_num(const std::string& name);
  Value get_in(int area, const std::string& name);
  Number num_in(int area, const std::string& name);
  std::string text_in(int area, const std::string& name);

  // Field write in the current record: numbers rounded to the field's
  // decimals and right-aligned, texts padded or cut.
  void put(const std::string& name, const Value& v);

  // Hot paths resolve a field's name to its position once (field_pos, -1
  // when the current area has no such field) and then read and write by
  // position, with the same results and errors as get, num and put.
  int field_pos(const std::string& name) const;
  std::string_view stored(int fi) const;  // the stored bytes; blanks at end of file
  std::string_view stored_in(long rec, int fi) const;  // of record rec, which must exist
  bool deleted_in(long rec) const;                      // the same for its deletion mark
  // Field fi of every record, back to back, in record order; and whether
  // that is these bytes. For comparing a column with an earlier copy.
  std::string column(int fi) const;
  bool column_is(int fi, std::string_view bytes) const;
  // A pass that reads the current table where it lies (stored_in), record
  // after record, calls this once per record: a large table's pages are let
  // go now and then, as a pass of moves does.
  void mind_memory();
  // What the current area holds besides its table.
  bool has_order() const;
  bool has_filter() const;
  bool has_relation() const;
  // The current record's bytes, deletion flag first ("" at end of file), and
  // where each field lies in them: a row read whole, field after field.
  std::string_view record_bytes() const;
  const FieldDef& field_def(int fi) const;
  // Asks for field fi of record rec ahead of its read (a walk down a column).
  void prefetch(long rec, int fi) const;
  Value get_at(int fi);
  Number num_at(int fi);
  void put_at(int fi, const Value& v);
  // A text written by position; a text that fits is stored without a Value.
  void put_text_at(int fi, std::string_view text);

  bool deleted() const;
  void del();
  void recall();

  void set_filter(Condition cond, std::string text);
  void clear_filter();
  // From the top: the action on each visible record meeting the condition.
  void eval(const Action& action, const Condition& cond = {});

  // Builds name + ".idx" on the key over all records and makes it the only
  // order of the area; goes top. Text keys sort by unsigned bytes over the
  // key width, numeric keys by value (equal within half a unit of the key's
  // last decimal); ties by record number.
  void create_index(const KeyExpr& key, const std::string& name);
  // The same for the key that is a character field's stored text: the keys
  // are read as stored, without the callable.
  void create_index(const std::string& field, const std::string& name);
  // The same for a numeric key whose value on record rec number_of(rec)
  // gives without moving (what key() gives there): no call of key per
  // record. key still gives the order's decimals and keeps it on writes.
  void create_index(const KeyExpr& key, const std::string& name, const std::function<double(long)>& number_of);
  void clear_order();
  // Prefix search in the controlling order: a text compares only as many
  // bytes as the shorter of it and the key. Lands on the first visible
  // match; else end of file.
  bool seek(const Value& v);
  bool found() const;
  // Searches each key in turn, running the action on where it lands. Same
  // as a seek per key; knowing the keys to come, it asks for their search
  // slots and records early, so the searches' memory waits overlap.
  void seek_each(const std::vector<Value>& keys, const Action& action);
  // The record a seek for each key would land on (0: none), appended to
  // recs in turn; the pointer stays where it is. A search that fails (no
  // order) is raised as seek raises it. Slots are asked for ahead, as in
  // seek_each.
  void find_each(const std::vector<Value>& keys, std::vector<uint32_t>* recs);
  // The same for text keys.
  void find_each(const std::vector<std::string_view>& keys, std::vector<uint32_t>* recs);
  // From the current record on, in the controlling order: while more(recno)
  // holds, skip(1). The pointer ends on the first record refused, else at
  // the end of file. more may write fields of the record it is given, as an
  // action of eval() may. An area without filter or relation is walked
  // without the skip's work per record.
  void skip_while(const std::function<bool(long)>& more);

  // An order reused instead of built again. take_order gives the
  // controlling order up when create_index built it under this name (the
  // area then keeps none); else it leaves it and gives nothing;
  // use_order makes o, which the caller knows to be what create_index(key,
  // name) would build over this table now, the controlling order, writes
  // name + ".idx" from it and goes top, as create_index does.
  std::optional<Order> take_order(const std::string& name);
  void use_order(Order o, const KeyExpr& key, const std::string& name);

  // After every move of the current (parent) area, the child area is
  // searched with the key's full value.
  void set_relation(int child_area, const KeyExpr& key);
  void clear_relation();

  // Table operations of the import and the citation passes.
  void append_blank();
  void create_structure(const std::string& name);               // the 4-field structure table
  void create_from(const std::string& name, const std::string& structure);
  // Appends made while held are kept in memory and written together, the
  // records and then the count (the table's invariant 3), by
  // write_held_appends or when the table closes.
  void hold_appends();
  void write_held_appends();
  void append_from(const std::string& name);
  void pack();
  void copy_to(const std::string& name);


 private:
  WorkArea& cur() { return *areas_[current_ - 1]; }
  const WorkArea& cur() const { return *areas_[current_ - 1]; }
  WorkArea& area(int n) { return *areas_[n - 1]; }
  bool need_table(const char* op);
  // The one place where a failure below the error box becomes the box:
  // true when s is done; a failure is raised (and, ignored, gives false).
  bool done(const Status& s);
  // Lands on the first record from position p on, going dir (+1 or -1),
  // that passes the filter; false when there is none.
  bool land(WorkArea& a, long p, int dir, bool jump);
  // From position p on, while match(p) holds: the first record that
  // passes the filter, found() set; false when there is none.
  template <class Match>
  bool visible_from(WorkArea& a, long p, Match match);
  // The memory a whole-key search for v will read: its slot, or (deep,
  // once the slot is at hand) the record it points to.
  void prefetch_seek(const Value& v, bool deep);
  std::string empty_area(const std::string& what) const;
  std::string read_name(const std::string& name) const;
  void moved(WorkArea& a);  // after a move: relations follow
  Value eval_in(int area, const KeyExpr& key);
  void build_index(const KeyExpr& key, const std::string& name, int stored_field,
                   const std::function<double(long)>* number_of = nullptr);
  void set_index(Order o, const KeyExpr& key, const std::string& name);
  template <class Key>
  long find(const Key& k);
  static std::string record_note(const void* area);
  bool cond_in(int area, const Condition& c);

  MemVars& vars_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
};

// Selects a work area for the length of a scope and gives the previous
// selection back on every way out, exceptions included.
class AreaScope {
 public:
  AreaScope(Engine& db, int area) : db_(db), saved_(db.selected()) { db.select(area); }
  ~AreaScope() { db_.select(saved_); }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  Engine& db_;
  int saved_;
};

}  // namespace platform
