#include "platform/storage/btree_pages.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

namespace quill {

namespace {

constexpr unsigned char table_interior = 0x05, table_leaf = 0x0D;
constexpr unsigned char index_interior = 0x02, index_leaf = 0x0A;
// SQLite's own bound on a b-tree's depth.
constexpr std::size_t deepest = 20;
// What one read of leaves takes at most, and how many pages of other
// tables it may read past between two leaves. The pages read are looked at
// while the core's own cache still holds them: reads of 1 MB, which do not
// fit there, made a walk of a million notes twice as slow as reads of 64 KB
// or 128 KB.
constexpr std::uint32_t window_bytes = 128 << 10;
constexpr std::uint32_t widest_gap = 8;
// Nothing SQLite stores is larger (its limit on a value's length).
constexpr std::uint64_t largest_payload = 1000000000;

std::uint32_t get16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t get32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// An SQLite variable-length integer at p, not reading at or past end: its
// length, or 0 when it runs past end.
inline int read_varint(const unsigned char* p, const unsigned char* end, std::uint64_t& value) {
  if (p < end && *p < 0x80) {  // most are one byte
    value = *p;
    return 1;
  }
  value = 0;
  for (int i = 0; i < 8; ++i) {
    if (p + i >= end) return 0;
    value = value << 7 | (p[i] & 0x7F);
    if ((p[i] & 0x80) == 0) return i + 1;
  }
  if (p + 8 >= end) return 0;
  value = value << 8 | p[8];
  return 9;
}

// Where a page's b-tree header starts: page 1 holds the file's header first.
std::uint32_t header_at(std::uint32_t page) { return page == 1 ? 100 : 0; }

// How much of a payload of size total stays on its page, as SQLite has it:
// all of it up to most_local, otherwise an amount chosen so that the
// overflow pages are used whole where that fits.
std::uint32_t local_size(std::uint64_t total, std::uint32_t usable, bool table) {
  const std::uint64_t most_local = table ? usable - 35 : (usable - 12) * 64 / 255 - 23;
  if (total <= most_local) return std::uint32_t(total);
  const std::uint64_t least_local = (usable - 12) * 32 / 255 - 23;
  const std::uint64_t fitted = least_local + (total - least_local) % (usable - 4);
  return std::uint32_t(fitted <= most_local ? fitted : least_local);
}

// A page's cells: where the cell pointers start and how many there are, or
// false when they do not fit in the page.
bool cell_layout(const unsigned char* page, std::uint32_t number, std::uint32_t usable,
                 bool interior, std::uint32_t& pointers, int& cells) {
  const std::uint32_t header = header_at(number);
  pointers = header + (interior ? 12 : 8);
  cells = int(get16(page + header + 3));
  return pointers + 2 * std::uint32_t(cells) <= usable;
}

// Where cell n starts, checked to lie after the cell pointers and inside
// the page.
bool cell_at(const unsigned char* page, std::uint32_t pointers, int cells, int n,
             std::uint32_t usable, std::uint32_t& at) {
  at = get16(page + pointers + 2 * std::uint32_t(n));
  return at >= pointers + 2 * std::uint32_t(cells) && at < usable;
}

// A payload's bytes: the local part where it lies, or the whole put together
// with its overflow pages in assembled. in_window gives a page read already,
// or nullptr.
template <class InWindow>
bool gather_payload(const BtreeFile& file, const unsigned char* local, std::uint32_t local_bytes,
                    std::uint64_t total, std::uint32_t overflow, InWindow in_window,
                    std::vector<unsigned char>& spare, std::string& assembled,
                    std::string_view& payload) {
  if (local_bytes == total) {
    payload = std::string_view(reinterpret_cast<const char*>(local), local_bytes);
    return true;
  }
  const std::uint32_t page_size = file.page_size(), per_page = file.usable_size() - 4;
  assembled.assign(reinterpret_cast<const char*>(local), local_bytes);
  std::uint64_t left = total - local_bytes;
  std::uint32_t spare_first = 0, spare_count = 0;
  // A chain can be no longer than its payload needs, nor than the file.
  std::uint64_t pages_left = (left + per_page - 1) / per_page;
  while (left > 0) {
    if (overflow == 0 || overflow > file.page_count() || pages_left-- == 0) return false;
    const unsigned char* page = in_window(overflow);
    if (!page && overflow >= spare_first && overflow - spare_first < spare_count)
      page = spare.data() + std::size_t(overflow - spare_first) * page_size;
    if (!page) {
      // A chain is mostly pages one after another: read what it still needs
      // in one go.
      const std::uint64_t wanted = std::min<std::uint64_t>(
          {pages_left + 1, std::max<std::uint32_t>(1, window_bytes / page_size),
           std::uint64_t(file.page_count() - overflow + 1)});
      spare.resize(std::size_t(wanted) * page_size);
      if (!file.read_pages(overflow, std::uint32_t(wanted), spare.data())) return false;
      spare_first = overflow;
      spare_count = std::uint32_t(wanted);
      page = spare.data();
    }
    const std::uint32_t here = std::uint32_t(std::min<std::uint64_t>(left, per_page));
    assembled.append(reinterpret_cast<const char*>(page + 4), here);
    left -= here;
    overflow = get32(page);
  }
  payload = assembled;
  return true;
}

std::int64_t signed_value(const unsigned char* p, int bytes) {
  std::uint64_t value = (p[0] & 0x80) ? ~std::uint64_t(0) : 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return std::int64_t(value);
}

}  // namespace

// --- BtreeFile -------------------------------------------------------------

std::optional<BtreeFile> BtreeFile::open(SqlConnection& sql, const char* name) {
  sqlite3* db = sql.handle();
  // Pages this connection changed may be in the file already, half done.
  if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE) return std::nullopt;
  BtreeFile file;
  // The name is one of the store's own tables, never outside input.
  const std::string query = std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") +
                            name + "' AND type IN ('table', 'index')";
  file.hold_ = SqlStatement(sql, query.c_str());
  if (!file.hold_.step() || !file.hold_.is_integer(0)) return std::nullopt;
  const std::int64_t root = file.hold_.integer(0);
  if (root < 1 || root > std::int64_t(UINT32_MAX)) return std::nullopt;
  file.root_ = std::uint32_t(root);
  if (sqlite3_txn_state(db, "main") != SQLITE_TXN_READ) return std::nullopt;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file.file_) != SQLITE_OK ||
      !file.file_ || !file.file_->pMethods)
    return std::nullopt;
  file.db_ = db;
  if (!file.read_header()) return std::nullopt;
  if (file.root_ > file.page_count_) return std::nullopt;
  return file;
}

bool BtreeFile::read_header() {
  unsigned char header[100];
  if (file_->pMethods->xRead(file_, header, sizeof header, 0) != SQLITE_OK) return false;
  // Only a file in rollback-journal form holds every committed page itself.
  if (header[18] != 1 || header[19] != 1) return false;
  const std::uint32_t size = get16(header + 16) == 1 ? 65536 : get16(header + 16);
  if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return false;
  page_size_ = size;
  usable_ = size - header[20];
  if (usable_ < 480) return false;
  sqlite3_int64 bytes = 0;
  if (file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK || bytes < size) return false;
  std::uint64_t pages = std::uint64_t(bytes) / size;
  // The header's page count, when it is current, may be less than the file.
  change_counter_ = get32(header + 24);
  if (change_counter_ == get32(header + 92) && get32(header + 28) != 0)
    pages = std::min<std::uint64_t>(pages, get32(header + 28));
  page_count_ = std::uint32_t(std::min<std::uint64_t>(pages, UINT32_MAX));
  return true;
}

void BtreeFile::release() {
  if (released_ || sqlite3_get_autocommit(db_) == 0) return;
  hold_.reset();
  released_ = true;
}

bool BtreeFile::resume() {
  if (!released_) return true;
  released_ = false;
  const std::uint32_t counter = change_counter_, size = page_size_, usable = usable_;
  if (!hold_.step() || sqlite3_txn_state(db_, "main") != SQLITE_TXN_READ) return false;
  return read_header() && change_counter_ == counter && page_size_ == size && usable_ == usable;
}

bool BtreeFile::read_pages(std::uint32_t first, std::uint32_t count, unsigned char* into) const {
  if (first < 1 || count < 1 || first > page_count_ || count > page_count_ - first + 1)
    return false;
  const std::uint64_t bytes = std::uint64_t(count) * page_size_;
  if (bytes > std::uint64_t(INT_MAX)) return false;
  return file_->pMethods->xRead(file_, into, int(bytes),
                                sqlite3_int64(first - 1) * sqlite3_int64(page_size_)) == SQLITE_OK;
}

// --- TableScan -------------------------------------------------------------

TableScan::TableScan(BtreeFile file, std::int64_t after, std::int64_t before)
    : file_(std::move(file)), after_(after), before_(before) {}

bool TableScan::find_leaves(std::uint32_t number, int levels, std::int64_t low, std::int64_t high) {
  // The subtree holds keys in (low, high]; one with none of the wanted keys
  // is not read. The ends of the key range stand for no bound.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  if ((high != highest && high <= after_) || (low != lowest && low >= before_ - 1)) return true;
  if (levels == 0) {
    // A sound file names each leaf once: more leaves than pages is a loop.
    if (leaves_.size() >= file_.page_count()) return false;
    leaves_.push_back(number);
    return true;
  }
  if (++pages_looked_at_ > file_.page_count()) return false;  // a loop in a damaged file
  std::vector<unsigned char> page(file_.page_size());
  if (!file_.read_pages(number, 1, page.data())) return false;
  const unsigned char* p = page.data();
  const std::uint32_t usable = file_.usable_size();
  if (p[header_at(number)] != table_interior) return false;
  std::uint32_t pointers = 0;
  int cells = 0;
  if (!cell_layout(p, number, usable, true, pointers, cells)) return false;
  std::int64_t below = low;
  for (int n = 0; n < cells; ++n) {
    std::uint32_t at = 0;
    if (!cell_at(p, pointers, cells, n, usable, at) || at + 4 >= usable) return false;
    std::uint64_t key = 0;
    if (read_varint(p + at + 4, p + usable, key) == 0) return false;
    const std::int64_t upper = std::int64_t(key);
    if ((below != lowest || n > 0) && upper <= below) return false;  // keys must grow
    if (upper > high) return false;
    if (!find_leaves(get32(p + at), levels - 1, below, upper)) return false;
    below = upper;
  }
  return find_leaves(get32(p + header_at(number) + 8), levels - 1, below, high);
}

bool TableScan::load_leaf(std::size_t n) {
  const std::uint32_t number = leaves_[n], size = file_.page_size();
  if (number < window_first_ || number - window_first_ >= window_count_) {
    // The leaves that follow closely in the file come in the same read.
    const std::uint32_t most = std::max<std::uint32_t>(1, window_bytes / size);
    std::uint32_t last = number;
    for (std::size_t next = n + 1; next < leaves_.size(); ++next) {
      const std::uint32_t page = leaves_[next];
      if (page <= last || page - last > widest_gap || page - number >= most) break;
      last = page;
    }
    const std::uint32_t count = last - number + 1;
    window_.resize(std::size_t(count) * size);
    if (!file_.read_pages(number, count, window_.data())) return false;
    window_first_ = number;
    window_count_ = count;
  }
  page_ = window_.data() + std::size_t(number - window_first_) * size;
  if (page_[header_at(number)] != table_leaf) return false;
  cell_ = 0;
  std::uint32_t pointers = 0;
  return cell_layout(page_, number, file_.usable_size(), false, pointers, cells_);
}

// The leaves that may hold the wanted keys, found from the pages above them.
// Every leaf is as deep as every other: the depth is that of the first.
bool TableScan::start() {
  int levels = 0;
  std::vector<unsigned char> page(file_.page_size());
  const std::uint32_t usable = file_.usable_size();
  for (std::uint32_t number = file_.root();; ++levels) {
    if (std::size_t(levels) > deepest || !file_.read_pages(number, 1, page.data())) return false;
    const unsigned char type = page[header_at(number)];
    if (type == table_leaf) break;
    if (type != table_interior) return false;
    std::uint32_t pointers = 0, at = 0;
    int cells = 0;
    if (!cell_layout(page.data(), number, usable, true, pointers, cells)) return false;
    if (cells == 0) {
      number = get32(page.data() + header_at(number) + 8);
    } else {
      if (!cell_at(page.data(), pointers, cells, 0, usable, at) || at + 4 > usable) return false;
      number = get32(page.data() + at);
    }
    if (number == 0 || number > file_.page_count()) return false;
  }
  return find_leaves(file_.root(), levels, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

ScanStep TableScan::give_up() {
  unsure_ = true;
  return ScanStep::unsure;
}

ScanStep TableScan::next(std::int64_t& key, std::string_view& payload) {
  if (unsure_) return ScanStep::unsure;
  if (!started_) {
    started_ = true;
    if (before_ <= after_ || before_ == std::numeric_limits<std::int64_t>::min())
      return ScanStep::end;
    if (!start()) return give_up();
  }
  const std::uint32_t usable = file_.usable_size();
  for (;;) {
    if (!page_) {
      if (leaf_ >= leaves_.size()) return ScanStep::end;
      if (!load_leaf(leaf_)) return give_up();
    }
    if (cell_ >= cells_) {
      page_ = nullptr;
      ++leaf_;
      continue;
    }
    const std::uint32_t number = leaves_[leaf_];
    std::uint32_t pointers = header_at(number) + 8, at = 0;
    if (!cell_at(page_, pointers, cells_, cell_++, usable, at)) return give_up();
    const unsigned char* end = page_ + usable;
    std::uint64_t total = 0, row = 0;
    const int total_bytes = read_varint(page_ + at, end, total);
    if (total_bytes == 0 || total > largest_payload) return give_up();
    const int row_bytes = read_varint(page_ + at + total_bytes, end, row);
    if (row_bytes == 0) return give_up();
    const std::int64_t this_key = std::int64_t(row);
    if (any_ && this_key <= last_key_) return give_up();  // keys must grow
    any_ = true;
    last_key_ = this_key;
    if (this_key <= after_) continue;
    if (this_key >= before_) return ScanStep::end;
    const std::uint32_t local = local_size(total, usable, true);
    const std::uint32_t starts = at + std::uint32_t(total_bytes + row_bytes);
    const bool overflows = local < total;
    if (std::uint64_t(starts) + local + (overflows ? 4 : 0) > usable) return give_up();
    const std::uint32_t overflow = overflows ? get32(page_ + starts + local) : 0;
    const auto in_window = [this](std::uint32_t page) -> const unsigned char* {
      if (page < window_first_ || page - window_first_ >= window_count_) return nullptr;
      return window_.data() + std::size_t(page - window_first_) * file_.page_size();
    };
    if (!gather_payload(file_, page_ + starts, local, total, overflow, in_window, overflow_window_,
                        assembled_, payload))
      return give_up();
    key = this_key;
    return ScanStep::row;
  }
}

// --- IndexScan -------------------------------------------------------------

IndexScan::IndexScan(BtreeFile file, std::int64_t first_column)
    : file_(std::move(file)), first_column_(first_column) {
  levels_.reserve(deepest + 1);
}

bool IndexScan::descend(std::uint32_t number) {
  if (levels_.size() >= deepest || ++pages_looked_at_ > file_.page_count()) return false;
  Level level;
  level.page.resize(file_.page_size());
  if (!file_.read_pages(number, 1, level.page.data())) return false;
  const unsigned char type = level.page[header_at(number)];
  if (type != index_interior && type != index_leaf) return false;
  level.leaf = type == index_leaf;
  std::uint32_t pointers = 0;
  if (!cell_layout(level.page.data(), number, file_.usable_size(), !level.leaf, pointers,
                   level.cells))
    return false;
  level.number = number;
  level.pointers = pointers;
  levels_.push_back(std::move(level));
  return true;
}

ScanStep IndexScan::give_up() {
  unsure_ = true;
  return ScanStep::unsure;
}

ScanStep IndexScan::next(std::string_view& payload, std::span<RecordValue> columns) {
  if (unsure_) return ScanStep::unsure;
  if (!started_) {
    started_ = true;
    if (!descend(file_.root())) return give_up();
  }
  const std::uint32_t usable = file_.usable_size();
  const auto nowhere = [](std::uint32_t) -> const unsigned char* { return nullptr; };
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.cell >= level.cells) {
      if (level.leaf || level.right_taken) {
        levels_.pop_back();
        continue;
      }
      level.right_taken = true;
      const std::uint32_t right = get32(level.page.data() + header_at(level.number) + 8);
      if (!descend(right)) return give_up();
      continue;
    }
    const unsigned char* p = level.page.data();
    std::uint32_t at = 0;
    if (!cell_at(p, level.pointers, level.cells, level.cell, usable, at)) return give_up();
    const std::uint32_t child = level.leaf ? 0 : (at + 4 <= usable ? get32(p + at) : 0);
    const std::uint32_t size_at = level.leaf ? at : at + 4;
    std::uint64_t total = 0;
    const int total_bytes = read_varint(p + size_at, p + usable, total);
    if (total_bytes == 0 || total > largest_payload) return give_up();
    const std::uint32_t local = local_size(total, usable, false);
    const std::uint32_t starts = size_at + std::uint32_t(total_bytes);
    const bool overflows = local < total;
    if (std::uint64_t(starts) + local + (overflows ? 4 : 0) > usable) return give_up();
    if (!gather_payload(file_, p + starts, local, total, overflows ? get32(p + starts + local) : 0,
                        nowhere, overflow_window_, assembled_, payload))
      return give_up();
    // Entries whose first column comes before the wanted one are passed
    // over, and with them every subtree to their left.
    if (columns.empty() || !read_record_values(payload, columns) ||
        columns[0].kind != RecordValue::Kind::integer)
      return give_up();
    const bool before_wanted = columns[0].integer < first_column_;
    if (!level.leaf && !level.child_taken && !before_wanted) {
      level.child_taken = true;
      if (!descend(child)) return give_up();
      continue;  // the entry itself after its left subtree
    }
    ++level.cell;
    level.child_taken = false;
    if (before_wanted) continue;
    return ScanStep::row;
  }
  return ScanStep::end;
}

std::size_t IndexScan::estimated_entries() const {
  // Level by level down the tree: the pages of each level are the children
  // of the one above, read while they are few; the leaves are counted, not
  // read, save the first.
  std::vector<std::uint32_t> level{file_.root()};
  std::size_t entries_above = 0;
  std::vector<unsigned char> page(file_.page_size());
  const std::uint32_t usable = file_.usable_size();
  for (std::size_t depth = 0; depth < deepest && !level.empty(); ++depth) {
    std::vector<std::uint32_t> below;
    for (const std::uint32_t number : level) {
      if (!file_.read_pages(number, 1, page.data())) return 0;
      const unsigned char type = page[header_at(number)];
      std::uint32_t pointers = 0;
      int cells = 0;
      if (type == index_leaf) {
        if (!cell_layout(page.data(), number, usable, false, pointers, cells)) return 0;
        // Leaves fill alike: the first stands for every one.
        return entries_above + level.size() * std::size_t(cells);
      }
      if (type != index_interior ||
          !cell_layout(page.data(), number, usable, true, pointers, cells))
        return 0;
      entries_above += std::size_t(cells);
      for (int n = 0; n < cells; ++n) {
        std::uint32_t at = 0;
        if (!cell_at(page.data(), pointers, cells, n, usable, at) || at + 4 > usable) return 0;
        below.push_back(get32(page.data() + at));
      }
      below.push_back(get32(page.data() + header_at(number) + 8));
      if (below.size() > 4096) return 0;  // more pages above the leaves than are worth reading
    }
    level = std::move(below);
  }
  return 0;
}

// --- Records -----------------------------------------------------------------

bool read_record_values(std::string_view payload, std::span<RecordValue> columns) {
  const auto* start = reinterpret_cast<const unsigned char*>(payload.data());
  const unsigned char* end = start + payload.size();
  std::uint64_t header_size = 0;
  const int header_bytes = read_varint(start, end, header_size);
  if (header_bytes == 0 || header_size < std::uint64_t(header_bytes) ||
      header_size > payload.size())
    return false;
  const unsigned char* type_at = start + header_bytes;
  const unsigned char* types_end = start + header_size;
  std::uint64_t value_at = header_size;
  for (RecordValue& column : columns) {
    std::uint64_t type = 0;
    const int type_bytes = type_at < types_end ? read_varint(type_at, types_end, type) : 0;
    if (type_bytes == 0) return false;
    type_at += type_bytes;
    std::uint64_t length = 0;
    column = RecordValue{};
    switch (type) {
      case 0: column.kind = RecordValue::Kind::null; break;
      case 1:
      case 2:
      case 3:
      case 4: length = type; break;
      case 5: length = 6; break;
      case 6:
      case 7: length = 8; break;
      case 8:
      case 9:
        column.kind = RecordValue::Kind::integer;
        column.integer = std::int64_t(type - 8);
        break;
      case 10:
      case 11: return false;
      default: length = (type - 12) / 2;
    }
    if (length > payload.size() - value_at) return false;
    const unsigned char* value = start + value_at;
    if (type >= 1 && type <= 6) {
      column.kind = RecordValue::Kind::integer;
      column.integer = signed_value(value, int(length));
    } else if (type >= 12) {
      column.kind = type % 2 == 0 ? RecordValue::Kind::blob : RecordValue::Kind::text;
      column.bytes = std::string_view(reinterpret_cast<const char*>(value), std::size_t(length));
    }
    value_at += length;
  }
  return true;
}

}  // namespace quill
