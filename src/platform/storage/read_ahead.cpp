#include "platform/storage/read_ahead.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/fatal.hpp"
#include "platform/storage/btree_pages.hpp"
#include "platform/storage/sql_connection.hpp"

namespace quill {

namespace {

constexpr int worker_lock_wait_ms = 20;

// Signals go to the program's own thread, never to a worker: while the
// workers start, every signal is held back, and they keep that mask.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

std::optional<ChainRow> chain_row(std::string_view payload) {
  using Kind = RecordValue::Kind;
  RecordValue columns[4];
  if (!read_record_values(payload, columns) || columns[0].kind != Kind::null ||
      columns[1].kind != Kind::integer || columns[2].kind != Kind::integer ||
      (columns[3].kind != Kind::blob && columns[3].kind != Kind::text &&
       columns[3].kind != Kind::null))
    return std::nullopt;
  return ChainRow{columns[1].integer, columns[2].integer, columns[3].bytes};
}

int ReadAhead::usable_cores() {
  // The set may be larger than cpu_set_t on machines with many processors;
  // the set grows until the kernel takes it.
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(std::size_t(size));
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(std::size_t(size));
    CPU_ZERO_S(bytes, set);
    const bool known = sched_getaffinity(0, bytes, set) == 0;
    const int count = known ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (known) return count > 0 ? count : 1;
    if (errno != EINVAL) break;
  }
  return 1;  // not known: as if on one core, so no thread is started
}

int ReadAhead::workers_for_cores(int cores) {
  if (cores < 2) return 0;
  return std::min(cores - 1, most_workers);
}

int ReadAhead::workers_for_this_machine() { return workers_for_cores(usable_cores()); }

ReadAhead::ReadAhead(const std::string& path, std::int64_t chain, RecordTest test,
                     std::int64_t first_ref, std::int64_t last_ref, int workers)
    : path_(path), chain_(chain), test_(std::move(test)), window_(std::size_t(4 * workers)) {
  for (std::int64_t from = first_ref; from <= last_ref;) {
    ReadAheadRange range;
    range.first_ref = from;
    range.end_ref = last_ref - from < range_size ? last_ref + 1 : from + range_size;
    from = range.end_ref;
    ranges_.push_back(std::move(range));
  }
  // No more workers than ranges: one beyond them would only open its
  // connection and stop.
  const std::size_t started = std::min(std::size_t(std::max(workers, 0)), ranges_.size());
  const SignalsHeldBack held;
  try {
    for (std::size_t i = 0; i < started; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    stop();
    throw;
  }
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
}

const ReadAheadRange* ReadAhead::range(std::size_t n) {
  if (n >= ranges_.size()) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  if (n > taken_) {
    taken_ = n;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return ranges_[n].done || stopping_; });
  return ranges_[n].done ? &ranges_[n] : nullptr;
}

void ReadAhead::work() {
  std::unique_ptr<SqlConnection> sql;
  SqlStatement scan, between;  // finalised before the connection closes
  std::exception_ptr opening_failed;
  try {
    sql = std::make_unique<SqlConnection>(path_, /*read_only=*/true);
    // Each page is read once; a small cache keeps the workers' memory small.
    sql->execute("PRAGMA cache_size = -1024");
    // A commit elsewhere takes a millisecond or two. A writer that waits
    // longer waits for the walk's own read: this worker then leaves the
    // rest to the walk rather than hold both up.
    sql->set_lock_wait(worker_lock_wait_ms);
    scan = SqlStatement(*sql,
                        "SELECT ref, position, text FROM records NOT INDEXED"
                        " WHERE ref >= ?1 AND ref < ?2 AND chain = ?3 ORDER BY ref");
    between = SqlStatement(*sql,
                           "SELECT 1 FROM records WHERE chain = ?1 AND position > ?2"
                           " AND position < ?3 LIMIT 1");
  } catch (...) {
    opening_failed = std::current_exception();
  }
  for (;;) {
    std::size_t n = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || next_to_read_ >= ranges_.size() || next_to_read_ < taken_ + window_;
      });
      if (stopping_ || next_to_read_ >= ranges_.size()) return;
      n = next_to_read_++;
    }
    ReadAheadRange& range = ranges_[n];
    if (opening_failed) {
      range.error = opening_failed;
    } else {
      try {
        read_range(*sql, scan, between, range);
      } catch (const PlatformError& e) {
        if (e.code() == error::database_in_use) {
          range.given_up = true;
          stopping_ = true;
        } else {
          range.error = std::current_exception();
        }
      } catch (...) {
        range.error = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      range.done = true;
    }
    changed_.notify_all();
  }
}

// One record of the range, in reference order: false when the range is
// not in chain order from it on.
bool ReadAhead::take_record(SqlStatement& between, ReadAheadRange& range, std::int64_t ref,
                            std::int64_t position, std::string_view text) {
  if (!range.any) {
    range.any = true;
    range.first_position = position;
  } else {
    bool gap_holds_records = false;
    if (position > range.last_position && position - 1 != range.last_position) {
      StatementUse probe(between);
      between.bind(1, chain_).bind(2, range.last_position).bind(3, position);
      gap_holds_records = between.step();
    }
    if (position <= range.last_position || gap_holds_records) {
      range.in_chain_order = false;
      return false;
    }
  }
  range.last_position = position;
  range.last_ref = ref;
  if (const int passes = test_(text); passes > 0) range.passed.push_back({ref, position, passes});
  return true;
}

// The range from the table's pages (btree_pages.hpp); false when they were
// not plain, and the range is to be read on through SQL after the last
// reference taken.
bool ReadAhead::read_range_pages(SqlConnection& sql, SqlStatement& between, ReadAheadRange& range) {
  auto file = BtreeFile::open(sql, "records");
  if (!file) return false;
  TableScan scan(std::move(*file), range.first_ref - 1, range.end_ref);
  for (;;) {
    std::int64_t ref = 0;
    std::string_view payload;
    const ScanStep step = scan.next(ref, payload);
    if (step == ScanStep::end) return true;
    if (step == ScanStep::unsure) return false;
    const auto row = chain_row(payload);
    if (!row) return false;
    if (row->chain != chain_) continue;
    if (stopping_.load(std::memory_order_relaxed)) {
      range.in_chain_order = false;  // not read to its end
      return true;
    }
    if (!take_record(between, range, ref, row->position, row->text)) return true;
  }
}

void ReadAhead::read_range(SqlConnection& sql, SqlStatement& scan, SqlStatement& between,
                           ReadAheadRange& range) {
  if (read_range_pages(sql, between, range)) return;
  StatementUse use(scan);
  scan.bind(1, range.any ? range.last_ref + 1 : range.first_ref)
      .bind(2, range.end_ref)
      .bind(3, chain_);
  while (scan.step()) {
    if (stopping_.load(std::memory_order_relaxed)) {
      range.in_chain_order = false;  // not read to its end
      return;
    }
    // A value of the wrong type is for the walk itself to report.
    const auto row = scan.numbered_text();
    if (!row) {
      range.in_chain_order = false;
      return;
    }
    if (!take_record(between, range, row->first, row->second, row->text)) return;
  }
}

}  // namespace quill
