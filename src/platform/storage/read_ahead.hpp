// Reading a chain ahead on other cores for a record walk with a test.
//
// The references from the first to the last of the table are cut into
// ranges of a fixed size. Worker threads, each on its own read-only
// connection, take the ranges in order, read each range's records of the
// chain in reference order, run the walk's test on every text where SQLite
// holds it, and keep only what passed: its reference, position and count.
// The walk takes the ranges strictly in order, so it gives the records in
// the order one thread would; the workers stay at most a fixed number of
// ranges ahead of it, so the memory held does not grow with the store.
//
// Within a range a worker also checks that reference order is chain order
// there (positions grow, and where they leave a gap the chain's order index
// holds nothing in between); a range where it is not is marked, and the walk
// reads on from there itself. The checks between ranges are the walk's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/storage/record_db.hpp"

namespace quill {

class SqlConnection;
class SqlStatement;

struct ReadAheadRange {
  struct Passed {
    std::int64_t ref = 0, position = 0;
    int passes = 0;
  };
  std::int64_t first_ref = 0, end_ref = 0;  // the references [first_ref, end_ref)
  std::vector<Passed> passed;
  // The chain's first and last record in the range, when it holds any.
  bool any = false;
  std::int64_t first_position = 0, last_position = 0, last_ref = 0;
  bool in_chain_order = true;
  std::exception_ptr error;  // a failure reading it, raised by the walk
  // Not read: a writer elsewhere held the store, so the walk reads on by
  // itself from here.
  bool given_up = false;
  bool done = false;
};

// A row of the records table as its pages hold it (btree_pages.hpp): the
// chain, the position and the text; nothing when a value is of a type the
// walks leave to SQL to judge (the reference is the row's key, its own
// column empty).
struct ChainRow {
  std::int64_t chain = 0, position = 0;
  std::string_view text;
};
std::optional<ChainRow> chain_row(std::string_view payload);

class ReadAhead {
 public:
  // The chain's records with references in [first_ref, last_ref].
  ReadAhead(const std::string& path, std::int64_t chain, RecordTest test, std::int64_t first_ref,
            std::int64_t last_ref, int workers);
  ~ReadAhead();  // stops the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Waits until range n has been read; nullptr past the last range. Taking
  // range n lets the workers go on to the ranges up to n plus the window.
  const ReadAheadRange* range(std::size_t n);
  // Stops the workers and waits for them; every range not yet read stays
  // unread. Called before the database changes, and when the walk ends.
  void stop();
  bool stopped() const { return stopping_.load(); }

  static constexpr std::int64_t range_size = 1024;
  // A worker on every core this thread may run on but one, which stays for
  // the walk itself, up to most_workers; none on a single core. The bound
  // keeps the memory of the workers' caches small on a machine with many
  // cores (each holds up to 1 MB). The cores are the ones this thread may
  // run on, not the ones the machine has.
  static constexpr int most_workers = 15;
  static int workers_for_this_machine();
  static int workers_for_cores(int cores);
  static int usable_cores();

 private:
  void work();
  void read_range(SqlConnection& sql, SqlStatement& scan, SqlStatement& between,
                  ReadAheadRange& range);
  bool read_range_pages(SqlConnection& sql, SqlStatement& between, ReadAheadRange& range);
  bool take_record(SqlStatement& between, ReadAheadRange& range, std::int64_t ref,
                   std::int64_t position, std::string_view text);

  std::string path_;
  std::int64_t chain_;
  RecordTest test_;
  std::vector<ReadAheadRange> ranges_;
  std::size_t window_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_to_read_ = 0;  // the next range a worker takes
  std::size_t taken_ = 0;         // ranges before this one the walk has taken
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace quill
