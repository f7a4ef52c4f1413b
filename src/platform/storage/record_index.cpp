// Named indexes: opening them through selectors, their entries, and the
// current position that first_key, next_key and find_key move.
#include <type_traits>

#include "platform/base/fatal.hpp"
#include "platform/storage/record_db_impl.hpp"

namespace quill {

namespace {

constexpr std::int64_t largest_batch = 1024;

int free_selector(const std::map<int, OpenIndex>& indexes) {
  int selector = 1;
  for (const auto& [taken, index] : indexes) {
    if (taken != selector) break;
    ++selector;
  }
  return selector;
}

std::string cut_key(const OpenIndex& index, std::string_view key) {
  return std::string(key.substr(0, std::size_t(index.key_length)));
}

// Whether a comes after b in the order of the walk: key (unsigned bytes),
// then reference, then row.
bool comes_after(const IndexEntry& a, const IndexEntry& b) {
  if (const int c = a.key.compare(b.key); c != 0) return c > 0;
  if (a.ref != b.ref) return a.ref > b.ref;
  return a.row > b.row;
}

// Reads the entries after the current position (or from the start) into the
// read-ahead; false when there are none.
bool read_ahead(RecordDatabase::Impl& db, OpenIndex& index) {
  SqlStatement& query = index.at ? db.st().entries_after : db.st().entries_from_start;
  StatementUse use(query);
  query.bind(1, index.id);
  if (index.at) {
    query.bind_bytes(2, index.at->key).bind(3, index.at->ref).bind(4, index.at->row);
    query.bind(5, index.batch);
  } else {
    query.bind(2, index.batch);
  }
  index.ahead.clear();
  index.ahead_next = 0;
  index.ahead_generation = db.generation;
  while (query.step()) {
    // Keys are stored as BLOBs and references as numbers, and each entry
    // comes after the one before; anything else is a damaged file, where
    // the walk could come back to the same entries for ever.
    if (!query.is_integer(0) || !query.is_blob(1) || !query.is_integer(2))
      db.fail(error::not_a_database, "damaged index entry");
    IndexEntry entry{query.integer(0), query.bytes(1), RecordRef(query.integer(2))};
    const IndexEntry* before = !index.ahead.empty() ? &index.ahead.back()
                               : index.at           ? &*index.at
                                                    : nullptr;
    if (before && !comes_after(entry, *before))
      db.fail(error::not_a_database, "damaged index order");
    index.ahead.push_back(std::move(entry));
  }
  // A walk that goes on reads more at a time, up to a limit.
  index.batch = std::min(index.batch * 2, largest_batch);
  return !index.ahead.empty();
}

}  // namespace

OpenIndex& RecordDatabase::Impl::index_at(int selector) {
  const auto found = indexes.find(selector);
  if (found == indexes.end())
    fail(error::bad_parameters, "no open index " + std::to_string(selector));
  return found->second;
}

int RecordDatabase::create_index(std::string_view name, int key_length, int order) {
  Impl& db = open_impl(impl_, "create_index");
  if (key_length < 1 || key_length > largest_selector || order < 1 || order > largest_selector)
    db.fail(error::bad_parameters, "index \"" + std::string(name) + "\": key length " +
                                       std::to_string(key_length) + ", order " +
                                       std::to_string(order));
  const int selector = free_selector(db.indexes);
  if (selector > largest_selector) db.fail(error::bad_parameters, "too many open indexes");
  const std::int64_t id = db.change([&] {
    {
      StatementUse find(db.st().find_index);
      find->bind_bytes(1, name);
      if (find->step())
        db.fail(error::bad_parameters, "index \"" + std::string(name) + "\" exists");
    }
    StatementUse add(db.st().add_index);
    add->bind_bytes(1, name).bind(2, key_length).bind(3, order).run();
    return db.sql->last_insert_rowid();
  });
  OpenIndex& index = db.indexes[selector];
  index.id = id;
  index.key_length = key_length;
  return selector;
}

int RecordDatabase::open_index(std::string_view name) {
  Impl& db = open_impl(impl_, "open_index");
  OpenIndex index;
  {
    StatementUse find(db.st().find_index);
    find->bind_bytes(1, name);
    if (!find->step()) db.fail(error::no_such_index, "no index \"" + std::string(name) + "\"");
    index.id = find->integer(0);
    const std::int64_t key_length = find->integer(1);
    if (key_length < 1 || key_length > largest_selector)
      db.fail(error::not_a_database, "index \"" + std::string(name) + "\" is damaged");
    index.key_length = int(key_length);
  }
  const int selector = free_selector(db.indexes);
  if (selector > largest_selector) db.fail(error::bad_parameters, "too many open indexes");
  db.indexes[selector] = std::move(index);
  return selector;
}

bool RecordDatabase::has_index(std::string_view name) {
  Impl& db = open_impl(impl_, "has_index");
  StatementUse find(db.st().find_index);
  find->bind_bytes(1, name);
  return find->step();
}

void RecordDatabase::close_index(int index) {
  Impl& db = open_impl(impl_, "close_index");
  db.index_at(index);
  db.indexes.erase(index);
}

std::optional<RecordRef> RecordDatabase::first_key(int selector) {
  Impl& db = open_impl(impl_, "first_key");
  OpenIndex& index = db.index_at(selector);
  index.at.reset();
  index.batch = 8;
  if (!read_ahead(db, index)) return std::nullopt;
  index.at = std::move(index.ahead[index.ahead_next++]);
  return index.at->ref;
}

std::optional<RecordRef> RecordDatabase::next_key(int selector) {
  Impl& db = open_impl(impl_, "next_key");
  OpenIndex& index = db.index_at(selector);
  const bool ahead_valid =
      index.ahead_generation == db.generation && index.ahead_next < index.ahead.size();
  if (!ahead_valid && !read_ahead(db, index)) return std::nullopt;  // stays on the last key
  index.at = std::move(index.ahead[index.ahead_next++]);
  return index.at->ref;
}

std::pair<std::string, RecordRef> RecordDatabase::current_key(int selector) {
  Impl& db = open_impl(impl_, "current_key");
  const OpenIndex& index = db.index_at(selector);
  if (!index.at)
    db.fail(error::bad_parameters, "index " + std::to_string(selector) + " has no current key");
  return {index.at->key, index.at->ref};
}

std::optional<RecordRef> RecordDatabase::find_key(int selector, std::string_view key) {
  Impl& db = open_impl(impl_, "find_key");
  OpenIndex& index = db.index_at(selector);
  StatementUse find(db.st().find_entry);
  const std::string cut = cut_key(index, key);
  find->bind(1, index.id).bind_bytes(2, cut);
  if (!find->step()) return std::nullopt;
  index.at = IndexEntry{find->integer(0), cut, RecordRef(find->integer(1))};
  index.ahead.clear();
  index.ahead_next = 0;
  index.batch = 8;
  return index.at->ref;
}

namespace {

// The keys of the index with the given id from the pages of the covering
// index, in its order; false when the pages could not be read plainly, and
// nothing was given.
// Gives take each key in turn; false when the pages could not be read
// plainly, which may be after some keys were given.
// The entry's reference and row id come with its key when take asks for
// them (takes three arguments).
template <class Take>
bool scan_keys_in_pages(SqlConnection& sql, std::int64_t id, Take&& take,
                        TextList* room_in = nullptr) {
  auto file = BtreeFile::open(sql, "entries_in_key_order");
  if (!file) return false;
  IndexScan scan(std::move(*file), id);
  // A quarter more than the estimate: room not written to costs nothing.
  if (room_in)
    if (const std::size_t entries = scan.estimated_entries(); entries > 0)
      room_in->reserve(entries + entries / 4, (entries + entries / 4) * 16);
  constexpr bool whole = std::is_invocable_v<Take, std::string_view, std::int64_t, std::int64_t>;
  RecordValue columns[whole ? 4 : 2];
  using Kind = RecordValue::Kind;
  for (;;) {
    std::string_view payload;
    const ScanStep step = scan.next(payload, columns);
    if (step == ScanStep::unsure) return false;
    if (step == ScanStep::end) return true;
    if (columns[0].integer != id) return true;
    if (columns[1].kind != Kind::blob) return false;
    if constexpr (whole) {
      if (columns[2].kind != Kind::integer || columns[3].kind != Kind::integer) return false;
      take(columns[1].bytes, columns[2].integer, columns[3].integer);
    } else {
      take(columns[1].bytes);
    }
  }
}

}  // namespace

std::vector<std::string> RecordDatabase::all_keys(int selector) {
  Impl& db = open_impl(impl_, "all_keys");
  OpenIndex& index = db.index_at(selector);
  std::vector<std::string> keys;
  std::int64_t row = 0, ref = 0;
  if (db.file_is_current() &&
      scan_keys_in_pages(*db.sql, index.id,
                         [&](std::string_view key, std::int64_t key_ref, std::int64_t key_row) {
                           keys.emplace_back(key);
                           ref = key_ref;
                           row = key_row;
                         })) {
    if (!keys.empty()) {
      index.at = IndexEntry{row, keys.back(), RecordRef(ref)};
      index.ahead.clear();
      index.ahead_next = 0;
    }
    return keys;
  }
  keys.clear();
  SqlStatement& query = db.st().all_entries;
  StatementUse use(query);
  query.bind(1, index.id);
  while (query.step()) {
    // Keys are BLOBs and references numbers; anything else is a damaged file.
    if (!query.is_integer(0) || !query.is_blob(1) || !query.is_integer(2))
      db.fail(error::not_a_database, "damaged index entry");
    row = query.integer(0);
    ref = query.integer(2);
    keys.emplace_back(query.bytes_view(1));
  }
  if (!keys.empty()) {
    index.at = IndexEntry{row, keys.back(), RecordRef(ref)};
    index.ahead.clear();
    index.ahead_next = 0;
  }
  return keys;
}

TextList RecordDatabase::distinct_keys(int selector) {
  TextList keys;
  // Equal keys stand together: each is held against the one before, most
  // often told apart by their lengths or first bytes.
  const auto take = [&](std::string_view key) {
    if (!keys.empty()) {
      const std::string_view last = keys.back();
      if (key.size() == last.size() && (key.empty() || key[0] == last[0]) && key == last) return;
    }
    keys.push_back(key);
  };
  {
    Impl& db = open_impl(impl_, "distinct_keys");
    const OpenIndex& index = db.index_at(selector);
    if (db.file_is_current() && scan_keys_in_pages(*db.sql, index.id, take, &keys)) return keys;
    keys.clear();
  }
  visit_keys(selector, take);
  return keys;
}

void RecordDatabase::visit_keys(int selector,
                                const std::function<void(std::string_view key)>& visit) {
  Impl& db = open_impl(impl_, "visit_keys");
  const OpenIndex& index = db.index_at(selector);
  if (db.file_is_current()) {
    // Where the pages stop being plain, SQL goes on after the last entry
    // given, which its reference and row id tell apart from equal keys.
    bool any = false;
    std::string last_key;
    std::int64_t last_ref = 0, last_row = 0;
    const auto give = [&](std::string_view key, std::int64_t ref, std::int64_t row) {
      visit(key);
      any = true;
      last_key.assign(key);
      last_ref = ref;
      last_row = row;
    };
    if (scan_keys_in_pages(*db.sql, index.id, give)) return;
    if (any) {
      SqlStatement& rest = db.st().entries_after;
      StatementUse use(rest);
      rest.bind(1, index.id).bind_bytes(2, last_key).bind(3, last_ref).bind(4, last_row);
      rest.bind(5, -1);
      while (rest.step()) {
        if (!rest.is_blob(1)) db.fail(error::not_a_database, "damaged index entry");
        visit(rest.bytes_view(1));
      }
      return;
    }
  }
  // The key alone, from the covering index: one column a row to look at.
  SqlStatement query(*db.sql, "SELECT key FROM entries WHERE index_id = ?1 ORDER BY key");
  query.bind(1, index.id);
  while (query.step()) {
    if (!query.is_blob(0)) db.fail(error::not_a_database, "damaged index entry");
    visit(query.bytes_view(0));
  }
}

void RecordDatabase::visit_keys(
    int selector, const std::function<void(std::string_view key, std::int64_t ref)>& visit) {
  Impl& db = open_impl(impl_, "visit_keys");
  const OpenIndex& index = db.index_at(selector);
  SqlStatement& query = db.st().all_entries;
  StatementUse use(query);
  query.bind(1, index.id);
  while (query.step()) {
    if (!query.is_blob(1) || !query.is_integer(2))
      db.fail(error::not_a_database, "damaged index entry");
    visit(query.bytes_view(1), query.integer(2));
    if (db.give_way_now()) return;
  }
}

void RecordDatabase::insert_key(int selector, std::string_view key, RecordRef ref) {
  Impl& db = open_impl(impl_, "insert_key");
  const OpenIndex& index = db.index_at(selector);
  db.change([&] {
    StatementUse insert(db.st().insert_entry);
    insert->bind(1, index.id).bind_bytes(2, cut_key(index, key)).bind(3, ref).run();
  });
}

void RecordDatabase::delete_key(int selector, std::string_view key, RecordRef ref) {
  Impl& db = open_impl(impl_, "delete_key");
  const OpenIndex& index = db.index_at(selector);
  db.change([&] {
    StatementUse remove(db.st().delete_entry);
    const std::string cut = cut_key(index, key);
    remove->bind(1, index.id).bind_bytes(2, cut).bind(3, ref).run();
    if (db.sql->changes() == 0)
      db.fail(error::absent_entry,
              "no entry \"" + cut + "\" -> " + std::to_string(ref) + " in the index");
  });
}

}  // namespace quill
