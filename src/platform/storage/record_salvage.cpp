#include "platform/storage/record_salvage.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "platform/storage/store_lock.hpp"

namespace quill {

struct DamagedDatabase::Impl {
  // Declared first, so that it is given up only after SQLite has closed
  // the file.
  StoreLock lock;
  sqlite3* db = nullptr;
  std::string path_for_copy;  // the damaged file
  // The copy whose schema names one page at a time as a table, and the
  // page each record found there was found on.
  sqlite3* copy = nullptr;
  std::string copy_path;
  std::map<RecordRef, std::int64_t> page_of;
  ~Impl() {
    sqlite3_close_v2(db);
    if (copy) {
      sqlite3_close_v2(copy);
      std::error_code ignored;
      std::filesystem::remove(copy_path, ignored);
      std::filesystem::remove(copy_path + "-journal", ignored);
    }
  }
  bool point_copy_at(std::int64_t page);
};

namespace {

// One prepared statement whose failures are values: step gives SQLite's
// result code, and what() its message.
class Query {
 public:
  Query(sqlite3* db, const char* sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    if (rc_ != SQLITE_OK) what_ = sqlite3_errmsg(db);
  }
  ~Query() { sqlite3_finalize(statement_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool prepared() const { return statement_ != nullptr && rc_ == SQLITE_OK; }
  const std::string& what() const { return what_; }

  void restart() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query& bind(int n, std::int64_t value) {
    sqlite3_bind_int64(statement_, n, value);
    return *this;
  }
  Query& bind_bytes(int n, std::string_view bytes) {
    static const char nothing = 0;
    sqlite3_bind_blob64(statement_, n, bytes.empty() ? &nothing : bytes.data(), bytes.size(),
                        SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the error; after an error what() tells it.
  int step() {
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      what_ = sqlite3_errmsg(db_);
      sqlite3_reset(statement_);
    }
    return rc;
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  bool is_integer(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
  }
  std::optional<std::string> blob(int column) const {
    const int type = sqlite3_column_type(statement_, column);
    if (type != SQLITE_BLOB && type != SQLITE_TEXT) return std::nullopt;
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || size <= 0) return std::string();
    return std::string(static_cast<const char*>(data), std::size_t(size));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  int rc_ = SQLITE_OK;
  std::string what_;
};

// References and row ids here are never below 1.
constexpr std::int64_t smallest_key = 0;
constexpr std::int64_t largest_key = std::numeric_limits<std::int64_t>::max();

// The rows of a query that takes the smallest key as ?1 and gives its rows
// in ascending order of that key, the key in column 0. Where a step fails,
// the walk looks for the nearest key past it from which a seek works again
// (doubling the distance, then halving back) and goes on from there; each
// stretch passed over is one problem.
template <class Take>
void skipping_scan(Query& query, std::string_view what, Take&& take,
                   std::vector<std::string>& problems) {
  if (!query.prepared()) {
    problems.push_back(std::string(what) + ": " + query.what());
    return;
  }
  const auto reachable = [&query](std::int64_t from) {
    query.restart();
    query.bind(1, from);
    const int rc = query.step();
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  };
  std::int64_t from = smallest_key;
  for (;;) {
    query.restart();
    query.bind(1, from);
    std::optional<std::int64_t> last;
    int rc = SQLITE_OK;
    // Keys that do not grow come from a damaged page read as if it were
    // sound, and could go round for ever: they end the stretch.
    bool out_of_order = false;
    while ((rc = query.step()) == SQLITE_ROW) {
      const std::int64_t key = query.integer(0);
      if ((last && key <= *last) || key < from) {
        out_of_order = true;
        break;
      }
      last = key;
      take(query);
    }
    const std::string reason = out_of_order ? std::string("keys out of order") : query.what();
    query.restart();
    if (rc == SQLITE_DONE) return;
    // The last key read, or the start that could not be reached.
    const std::int64_t passed = last ? *last : from;
    std::int64_t below = passed, good = 0;
    bool found = false;
    for (int power = 0; power < 63; ++power) {
      const std::int64_t distance = std::int64_t(1) << power;
      if (passed > largest_key - distance) break;
      if (reachable(passed + distance)) {
        good = passed + distance;
        found = true;
        break;
      }
      below = passed + distance;
    }
    const std::string start = last ? "after " + std::to_string(*last) : "from the start";
    if (!found) {
      problems.push_back(std::string(what) + " " + start + " could not be read (" + reason + ")");
      return;
    }
    while (good - below > 1) {
      const std::int64_t middle = below + (good - below) / 2;
      if (reachable(middle))
        good = middle;
      else
        below = middle;
    }
    problems.push_back(std::string(what) + " " + start + " up to " + std::to_string(good) +
                       " could not be read (" + reason + ")");
    from = good;
  }
}

// The rows of an index, read from its start until a step fails and then
// from its end until a step fails; the caller drops the rows read twice.
template <class Take>
void scan_from_both_ends(Query& forward, Query& backward, std::string_view what, Take&& take,
                         std::vector<std::string>& problems) {
  if (!forward.prepared() || !backward.prepared()) {
    problems.push_back(std::string(what) + ": " + forward.what() + backward.what());
    return;
  }
  int rc = SQLITE_OK;
  while ((rc = forward.step()) == SQLITE_ROW) take(forward);
  forward.restart();
  if (rc == SQLITE_DONE) return;
  problems.push_back(std::string(what) + " could not be read through (" + forward.what() + ")");
  while ((rc = backward.step()) == SQLITE_ROW) take(backward);
  backward.restart();
}

}  // namespace

DamagedDatabase::DamagedDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DamagedDatabase::~DamagedDatabase() = default;

std::unique_ptr<DamagedDatabase> DamagedDatabase::open(const std::string& path, std::string& why) {
  auto impl = std::make_unique<Impl>();
  impl->lock = lock_store_file(path);
  impl->path_for_copy = path;
  const int rc = sqlite3_open_v2(path.c_str(), &impl->db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    why = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
    return nullptr;
  }
  // Every cell's size is checked against its page as it is read, so that
  // more of the damage is met as an error instead of as wrong rows.
  sqlite3_exec(impl->db, "PRAGMA cell_size_check = ON; PRAGMA query_only = ON", nullptr, nullptr,
               nullptr);
  Query schema(impl->db, "SELECT count(*) FROM sqlite_schema");
  if (!schema.prepared() || schema.step() != SQLITE_ROW) {
    why = schema.what();
    return nullptr;
  }
  return std::unique_ptr<DamagedDatabase>(new DamagedDatabase(std::move(impl)));
}

std::vector<SalvageRecord> DamagedDatabase::records() {
  std::map<RecordRef, SalvageRecord> found;
  const auto take = [&found](Query& row) {
    const std::int64_t ref = row.integer(0);
    if (ref < 1 || ref > std::int64_t(std::numeric_limits<RecordRef>::max())) return;
    found.try_emplace(RecordRef(ref), SalvageRecord{RecordRef(ref), row.integer(1),
                                                    row.integer(2)});
  };
  Query table(impl_->db,
              "SELECT ref, chain, position FROM records NOT INDEXED WHERE ref >= ?1 ORDER BY ref");
  skipping_scan(table, "the records table", take, problems_);
  Query forward(impl_->db,
                "SELECT ref, chain, position FROM records INDEXED BY records_in_chain_order"
                " ORDER BY chain, position");
  Query backward(impl_->db,
                 "SELECT ref, chain, position FROM records INDEXED BY records_in_chain_order"
                 " ORDER BY chain DESC, position DESC");
  scan_from_both_ends(forward, backward, "the chain order", take, problems_);
  std::vector<SalvageRecord> records;
  records.reserve(found.size());
  for (const auto& [ref, record] : found) records.push_back(record);
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return std::tie(a.chain, a.position) < std::tie(b.chain, b.position);
  });
  return records;
}

std::vector<SalvageEntry> DamagedDatabase::entries(std::string_view index_name) {
  std::optional<std::int64_t> index_id;
  {
    Query find(impl_->db, "SELECT id FROM indexes WHERE name = ?1");
    if (find.prepared()) {
      find.bind_bytes(1, index_name);
      const int rc = find.step();
      if (rc == SQLITE_ROW)
        index_id = find.integer(0);
      else if (rc != SQLITE_DONE)
        problems_.push_back("the list of indexes could not be read (" + find.what() + ")");
    }
  }
  // By row id, so that the two readings meet.
  std::map<std::int64_t, SalvageEntry> found;
  const auto take = [&](Query& row) {
    if (index_id && row.integer(1) != *index_id) return;
    const std::int64_t ref = row.integer(3);
    const auto key = row.blob(2);
    if (!key || ref < 1 || ref > std::int64_t(std::numeric_limits<RecordRef>::max())) return;
    found.try_emplace(row.integer(0), SalvageEntry{*key, RecordRef(ref)});
  };
  Query table(impl_->db,
              "SELECT rowid, index_id, key, ref FROM entries NOT INDEXED WHERE rowid >= ?1"
              " ORDER BY rowid");
  skipping_scan(table, "the index entries", take, problems_);
  Query forward(impl_->db,
                "SELECT rowid, index_id, key, ref FROM entries INDEXED BY entries_in_key_order"
                " ORDER BY index_id, key, ref, rowid");
  Query backward(impl_->db,
                 "SELECT rowid, index_id, key, ref FROM entries INDEXED BY entries_in_key_order"
                 " ORDER BY index_id DESC, key DESC, ref DESC, rowid DESC");
  scan_from_both_ends(forward, backward, "the key order", take, problems_);
  std::vector<std::pair<std::int64_t, SalvageEntry>> rows(found.begin(), found.end());
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.second.key, a.second.ref) < std::tie(b.second.key, b.second.ref);
  });
  std::vector<SalvageEntry> entries;
  entries.reserve(rows.size());
  for (auto& row : rows) entries.push_back(std::move(row.second));
  return entries;
}

namespace {

constexpr const char* page_table_sql =
    "CREATE TABLE salvage_page(ref INTEGER PRIMARY KEY, chain, position, text)";

}  // namespace

// Names the page as the root of the table salvage_page in the copy's
// schema, and has SQLite read the schema again.
bool DamagedDatabase::Impl::point_copy_at(std::int64_t page) {
  Query point(copy, "UPDATE sqlite_schema SET rootpage = ?1 WHERE name = 'salvage_page'");
  if (!point.prepared()) return false;
  point.bind(1, page);
  if (point.step() != SQLITE_DONE) return false;
  Query version(copy, "PRAGMA schema_version");
  if (!version.prepared() || version.step() != SQLITE_ROW) return false;
  const std::string bump = "PRAGMA schema_version = " + std::to_string(version.integer(0) + 1);
  version.restart();
  return sqlite3_exec(copy, bump.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DamagedDatabase::make_copy(const std::string& scratch_path) {
  Impl& impl = *impl_;
  if (impl.copy) return true;
  std::error_code failed;
  std::filesystem::copy_file(impl.path_for_copy, scratch_path, failed);
  if (failed) {
    problems_.push_back("no copy of the file for reading it page by page: " + failed.message());
    return false;
  }
  impl.copy_path = scratch_path;
  if (sqlite3_open_v2(scratch_path.c_str(), &impl.copy, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    problems_.push_back("the copy of the file cannot be opened: " +
                        std::string(sqlite3_errmsg(impl.copy)));
    return false;
  }
  const std::string setup =
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cell_size_check = ON;"
      " PRAGMA writable_schema = ON;"
      " INSERT INTO sqlite_schema(type, name, tbl_name, rootpage, sql)"
      " VALUES ('table', 'salvage_page', 'salvage_page', 1, '" +
      std::string(page_table_sql) + "')";
  if (sqlite3_exec(impl.copy, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    problems_.push_back("the copy of the file cannot be read page by page: " +
                        std::string(sqlite3_errmsg(impl.copy)));
    return false;
  }
  return true;
}

namespace {

// The number after word in text, as "page 42" gives 42.
std::optional<std::int64_t> number_after(std::string_view text, std::string_view word) {
  const std::size_t at = text.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + word.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (std::int64_t(1) << 40);
       ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

std::set<RecordRef> DamagedDatabase::records_in_findings(const std::vector<std::string>& findings,
                                                         const std::string& scratch_path) {
  std::set<RecordRef> named;
  for (const std::string& finding : findings) {
    // "On tree page P cell C: ..." (or "Tree T page P cell C: ..."): a cell
    // of a leaf of the records table is the C-th record on that page.
    const auto page = number_after(finding, "page ");
    const auto cell = number_after(finding, " cell ");
    if (!page || !cell || !make_copy(scratch_path) || !impl_->point_copy_at(*page)) continue;
    Query rows(impl_->copy,
               "SELECT ref, typeof(chain) = 'integer' AND typeof(position) = 'integer' AND"
               " typeof(text) = 'blob' FROM salvage_page LIMIT 1 OFFSET ?1");
    if (!rows.prepared()) continue;
    rows.bind(1, *cell);
    if (rows.step() == SQLITE_ROW && rows.integer(1) == 1 && rows.integer(0) >= 1 &&
        rows.integer(0) <= std::int64_t(std::numeric_limits<RecordRef>::max()))
      named.insert(RecordRef(rows.integer(0)));
  }
  return named;
}

bool DamagedDatabase::add_records_from_every_page(const std::string& scratch_path,
                                                  std::vector<SalvageRecord>& records) {
  Impl& impl = *impl_;
  if (!make_copy(scratch_path)) return false;
  std::int64_t pages = 0;
  {
    Query count(impl.copy, "PRAGMA page_count");
    if (count.prepared() && count.step() == SQLITE_ROW) pages = count.integer(0);
  }
  std::set<RecordRef> known;
  for (const SalvageRecord& record : records) known.insert(record.ref);
  const std::size_t before = records.size();
  for (std::int64_t page = 2; page <= pages; ++page) {
    if (!impl.point_copy_at(page)) continue;
    Query rows(impl.copy,
               "SELECT ref, chain, position, typeof(chain) = 'integer' AND"
               " typeof(position) = 'integer' AND typeof(text) = 'blob' FROM salvage_page");
    if (!rows.prepared()) continue;
    std::optional<std::int64_t> last;
    while (rows.step() == SQLITE_ROW) {
      const std::int64_t ref = rows.integer(0);
      // A page of some other table, or no table page at all.
      if (rows.integer(3) != 1 || (last && ref <= *last)) break;
      last = ref;
      if (ref < 1 || ref > std::int64_t(std::numeric_limits<RecordRef>::max())) continue;
      // The copy holds the same bytes, so a record is read from the first
      // page that gives it, also one the tables still reach.
      impl.page_of.try_emplace(RecordRef(ref), page);
      if (known.insert(RecordRef(ref)).second)
        records.push_back({RecordRef(ref), rows.integer(1), rows.integer(2)});
    }
  }
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return std::tie(a.chain, a.position) < std::tie(b.chain, b.position);
  });
  if (records.size() > before)
    problems_.push_back(std::to_string(records.size() - before) +
                        " records were found only on pages the tables no longer reach");
  return true;
}

std::optional<std::string> DamagedDatabase::read_text(RecordRef ref) {
  if (const auto on_page = impl_->page_of.find(ref); on_page != impl_->page_of.end()) {
    if (!impl_->point_copy_at(on_page->second)) return std::nullopt;
    Query read(impl_->copy, "SELECT text FROM salvage_page WHERE ref = ?1");
    if (!read.prepared()) return std::nullopt;
    read.bind(1, ref);
    if (read.step() != SQLITE_ROW) return std::nullopt;
    return read.blob(0);
  }
  Query read(impl_->db, "SELECT text FROM records WHERE ref = ?1");
  if (!read.prepared()) return std::nullopt;
  read.bind(1, ref);
  if (read.step() != SQLITE_ROW) return std::nullopt;
  return read.blob(0);
}

std::vector<std::string> DamagedDatabase::check() {
  std::vector<std::string> findings;
  Query check(impl_->db, "PRAGMA integrity_check(100)");
  if (!check.prepared()) return {check.what()};
  int rc = SQLITE_OK;
  while ((rc = check.step()) == SQLITE_ROW) {
    const auto line = check.blob(0);
    if (line && *line != "ok") findings.push_back(*line);
  }
  if (rc != SQLITE_DONE) findings.push_back(check.what());
  // One finding may come as several lines.
  std::vector<std::string> lines;
  for (const std::string& finding : findings) {
    std::size_t start = 0;
    while (start <= finding.size()) {
      const std::size_t end = std::min(finding.find('\n', start), finding.size());
      if (end > start) lines.push_back(finding.substr(start, end - start));
      start = end + 1;
    }
  }
  return lines;
}

}  // namespace quill
