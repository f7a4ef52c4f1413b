// Chains and their records, and the two enumerations over them.
#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/base/fatal.hpp"
#include "platform/storage/read_holds.hpp"
#include "platform/storage/record_db_impl.hpp"

namespace quill {

namespace {

std::string ref_text(RecordRef ref) { return std::to_string(ref); }

constexpr std::int64_t largest_position = std::numeric_limits<std::int64_t>::max();

}  // namespace

std::optional<std::int64_t> RecordDatabase::Impl::chain_id(std::string_view name) {
  StatementUse find(st().find_chain);
  find->bind_bytes(1, name);
  if (!find->step()) return std::nullopt;
  return find->integer(0);
}

RecordRef RecordDatabase::append_to_chain(std::string_view chain, std::string_view text) {
  Impl& db = open_impl(impl_, "append_to_chain");
  return db.change([&] {
    std::int64_t chain_id = 0;
    if (auto id = db.chain_id(chain)) {
      chain_id = *id;
    } else {
      StatementUse add(db.st().add_chain);
      add->bind_bytes(1, chain).run();
      chain_id = db.sql->last_insert_rowid();
    }
    std::int64_t position = 1;
    {
      StatementUse last(db.st().last_position);
      last->bind(1, chain_id);
      if (last->step()) position = last->integer(0) + 1;
    }
    StatementUse(db.st().set_last_position)->bind(1, chain_id).bind(2, position).run();
    // References count up from 1. Only when the largest one is taken does a
    // new record look for a gap left by deleted ones.
    std::int64_t ref = 1;
    {
      StatementUse largest(db.st().largest_ref);
      if (largest->step() && !largest->is_null(0)) ref = largest->integer(0) + 1;
    }
    if (ref > largest_reference) {
      StatementUse gap(db.st().free_ref);
      if (!gap->step()) db.fail(error::disk_full, "no record references left");
      ref = gap->integer(0);
    }
    StatementUse insert(db.st().insert_record);
    insert->bind(1, ref).bind(2, chain_id).bind(3, position).bind_bytes(4, text).run();
    return RecordRef(ref);
  });
}

std::string RecordDatabase::read_record(RecordRef ref) {
  Impl& db = open_impl(impl_, "read_record");
  StatementUse read(db.st().read_record);
  read->bind(1, ref);
  if (!read->step()) db.fail(error::damaged_reference, "no record " + ref_text(ref));
  return read->bytes(0);
}

void RecordDatabase::replace_record(RecordRef ref, std::string_view text) {
  Impl& db = open_impl(impl_, "replace_record");
  db.change([&] {
    StatementUse replace(db.st().replace_record);
    replace->bind(1, ref).bind_bytes(2, text).run();
    if (db.sql->changes() == 0) db.fail(error::damaged_reference, "no record " + ref_text(ref));
  });
}

void RecordDatabase::delete_record(std::string_view chain, RecordRef ref) {
  Impl& db = open_impl(impl_, "delete_record");
  db.change([&] {
    const auto chain_id = db.chain_id(chain);
    std::optional<std::int64_t> record_chain;
    {
      StatementUse find(db.st().record_chain);
      find->bind(1, ref);
      if (find->step()) record_chain = find->integer(0);
    }
    if (!chain_id || record_chain != chain_id)
      db.fail(error::damaged_reference,
              "no record " + ref_text(ref) + " in chain \"" + std::string(chain) + "\"");
    StatementUse remove(db.st().delete_record);
    remove->bind(1, ref).run();
  });
}

ChainList RecordDatabase::list_chains() {
  open_impl(impl_, "list_chains");
  return ChainList(*this);
}

std::optional<std::string> ChainList::next() {
  RecordDatabase::Impl& db = open_impl(db_->impl_, "list_chains");
  SqlStatement& query = last_ ? db.st().next_chain : db.st().first_chain;
  StatementUse use(query);
  if (last_) query.bind_bytes(1, *last_);
  if (!query.step()) return std::nullopt;
  // Names are stored as bytes and each must come after the one before; in a
  // damaged file anything else could send the walk round for ever.
  std::string name = query.is_blob(0) ? query.bytes(0) : std::string();
  if (!query.is_blob(0) || (last_ && !(std::string_view(name) > std::string_view(*last_))))
    db.fail(error::not_a_database, "damaged chain list");
  last_ = std::move(name);
  return last_;
}

bool RecordDatabase::Impl::has_records_between(std::int64_t chain, std::int64_t after,
                                               std::int64_t before) {
  if (before <= after || before - 1 == after) return false;  // no whole number between
  StatementUse probe(st().records_between);
  probe->bind(1, chain).bind(2, after).bind(3, before);
  return probe->step();
}

bool RecordDatabase::visit_chain_refs(std::string_view chain,
                                      const std::function<void(std::int64_t ref)>& visit) {
  Impl& db = open_impl(impl_, "visit_chain_refs");
  const auto id = db.chain_id(chain);
  if (!id) return false;
  // The order index holds the reference of each row beside its chain, so
  // the table's pages, where the texts lie, are never read.
  SqlStatement refs(*db.sql,
                    "SELECT ref FROM records INDEXED BY records_in_chain_order WHERE chain = ?1");
  refs.bind(1, *id);
  while (refs.step()) {
    visit(refs.integer(0));
    if (db.give_way_now()) break;
  }
  return true;
}

std::optional<ChainRecords> RecordDatabase::list_chain_records(std::string_view chain,
                                                               RecordTest test) {
  Impl& db = open_impl(impl_, "list_chain_records");
  const auto id = db.chain_id(chain);
  if (!id) return std::nullopt;
  ChainRecords records(*this, *id, test);
  records.start_read_ahead(0);
  return records;
}

void ChainRecords::start_read_ahead(std::int64_t after_ref) {
  RecordDatabase::Impl& db = *db_->impl_;
  // Other threads read ahead only what is committed, so not while changes
  // wait for a flush, and only where there is enough to share out.
  const int workers = ReadAhead::workers_for_this_machine();
  if (test_ && workers > 0 && !db.has_changes()) {
    std::int64_t first = 0, last = 0;
    {
      StatementUse smallest(db.st().smallest_ref);
      if (smallest->step() && !smallest->is_null(0)) first = smallest->integer(0);
    }
    first = std::max(first, after_ref + 1);
    {
      StatementUse largest(db.st().largest_ref);
      if (largest->step() && !largest->is_null(0)) last = largest->integer(0);
    }
    // References outside the range this database gives out are a damaged
    // or foreign file's; its walk stays on this thread.
    if (first >= 1 && last <= largest_reference && last - first >= 2 * ReadAhead::range_size) {
      db.stop_reading_ahead();  // one walk reads ahead at a time
      try {
        read_ahead_ = std::make_shared<ReadAhead>(db.path, chain_, test_, first, last, workers);
        read_ahead_generation_ = db.generation;
        db.reading_ahead = read_ahead_;
        range_ = 0;
        passed_ = 0;
        range_start_checked_ = false;
      } catch (const std::system_error&) {
        // No thread could be started: the walk reads everything itself.
      }
    }
  }
}

std::optional<std::string> RecordDatabase::Impl::read_text_if_there(std::int64_t ref) {
  StatementUse read(st().read_record);
  read->bind(1, ref);
  if (!read->step()) return std::nullopt;
  return read->bytes(0);
}

std::optional<std::string> RecordDatabase::try_read_record(RecordRef ref) {
  Impl& db = open_impl(impl_, "try_read_record");
  return db.read_text_if_there(ref);
}

std::string RecordDatabase::Impl::read_text(std::int64_t ref) {
  StatementUse read(st().read_record);
  read->bind(1, ref);
  if (!read->step()) fail(error::damaged_reference, "no record " + std::to_string(ref));
  return read->bytes(0);
}

// The records the other threads found, range after range. Empty when the
// walk is to go on by itself: the read-ahead has given all its ranges, was
// stopped, or met a range whose start does not follow on in chain order.
std::optional<ChainRecord> ChainRecords::next_read_ahead() {
  RecordDatabase::Impl& db = *db_->impl_;
  while (read_ahead_) {
    // Stopped before a wait for input, or by the store's change: the walk
    // starts it again from where it is once it goes on.
    if (read_ahead_->stopped() || db.generation != read_ahead_generation_) {
      ahead_stopped_ = true;
      break;
    }
    const ReadAheadRange* range = read_ahead_->range(range_);
    if (!range || !range->in_chain_order || range->given_up) break;
    if (range->error) {
      const auto error = range->error;
      read_ahead_.reset();
      std::rethrow_exception(error);
    }
    if (!range_start_checked_) {
      if (range->any && (range->first_position <= after_ ||
                         db.has_records_between(chain_, after_, range->first_position)))
        break;
      range_start_checked_ = true;
    }
    if (passed_ < range->passed.size()) {
      const auto& passed = range->passed[passed_];
      // The workers read the file as it is; this connection may still see
      // it as it was before another writer's commit, where the record is
      // not (yet, or any more). The walk then reads on by itself from the
      // last record it gave, in its own view.
      auto text = db.read_text_if_there(passed.ref);
      if (!text) break;
      ++passed_;
      after_ = passed.position;
      after_ref_ = passed.ref;
      return ChainRecord{std::move(*text), RecordRef(passed.ref), passed.passes};
    }
    if (range->any) after_ = range->last_position;
    after_ref_ = range->end_ref - 1;
    ++range_;
    passed_ = 0;
    range_start_checked_ = false;
  }
  read_ahead_.reset();
  return std::nullopt;
}

// The walk in reference order as next() below has it, read from the
// table's pages themselves: the same records, the same checks of the chain
// order, without SQLite's row step. Anything the pages do not show plainly
// sends the walk on through SQL from the last record it looked at.
ChainRecords::PagesGave ChainRecords::next_from_pages(std::optional<ChainRecord>& record) {
  for (;;) {
    const PagesGave gave = scan_pages(record);
    if (gave != PagesGave::yielded) return gave;
  }
}

ChainRecords::PagesGave ChainRecords::scan_pages(std::optional<ChainRecord>& record) {
  RecordDatabase::Impl& db = *db_->impl_;
  auto& walk = db.page_walk;
  // A reader gave its read lock back after the last record; the scan goes
  // on where it was only if nothing was committed since.
  const bool goes_on = walk.scan && walk.chain == chain_ && walk.after_ref == after_ref_ &&
                       walk.generation == db.generation && walk.scan->file().resume();
  if (!goes_on) {
    db.close_walk();
    auto file = BtreeFile::open(*db.sql, "records");
    if (!file) {
      pages_unsure_ = true;
      return PagesGave::go_on;
    }
    walk.scan = std::make_unique<TableScan>(std::move(*file), after_ref_,
                                            std::numeric_limits<std::int64_t>::max());
    walk.chain = chain_;
    walk.generation = db.generation;
  }
  for (;;) {
    std::int64_t ref = 0;
    std::string_view payload;
    const ScanStep step = walk.scan->next(ref, payload);
    if (step == ScanStep::row) {
      // A reader outside a view holds the file only for its own scan: a
      // writer that waits to commit is let in every few hundred rows, and
      // the scan goes on after (from its last record, if the commit
      // changed the file).
      if (!db.keeps_walk_open() && ++rows_since_look_ >= 256) {
        rows_since_look_ = 0;
        if (writer_waits_on(db.lock.descriptor())) {
          walk.after_ref = after_ref_;
          walk.scan->file().release();
          return PagesGave::yielded;
        }
      }
      const auto row = chain_row(payload);
      if (!row) {
        pages_unsure_ = true;
        db.close_walk();
        return PagesGave::go_on;
      }
      if (row->chain != chain_) continue;
      const std::int64_t position = row->position;
      if (position <= after_ || db.has_records_between(chain_, after_, position)) {
        db.close_walk();
        in_chain_order_ = true;
        return PagesGave::go_on;
      }
      after_ = position;
      after_ref_ = ref;
      walk.after_ref = ref;
      const std::string_view text = row->text;
      const int passes = test_ ? test_(text) : 1;
      if (passes > 0) {
        record = ChainRecord{std::string(text), RecordRef(ref), passes};
        // A reader outside a view holds no lock while its caller works.
        if (!db.keeps_walk_open()) walk.scan->file().release();
        return PagesGave::record;
      }
      continue;
    }
    db.close_walk();
    if (step == ScanStep::unsure) {
      pages_unsure_ = true;
      return PagesGave::go_on;
    }
    if (!db.has_records_between(chain_, after_, largest_position)) return PagesGave::end;
    in_chain_order_ = true;
    return PagesGave::go_on;
  }
}

// Reading the table in reference order is one sequential pass over its
// pages, where the chain's order index would send every step through the
// index first. It is used only while it is provably the chain order: each
// record read must have the next position of the chain, which holds when its
// position comes after the last one and the index holds no record of the
// chain in between (asked only where positions leave a gap, after a
// deletion); and when the table ends, no later position may be left. The
// first time either fails, the walk goes on from the last record it looked
// at through the index, which is the chain order by definition.
std::optional<ChainRecord> ChainRecords::next() {
  RecordDatabase::Impl& db = open_impl(db_->impl_, "list_chain_records");
  if (!read_ahead_ && ahead_stopped_ && !in_chain_order_) {
    ahead_stopped_ = false;
    start_read_ahead(after_ref_);
  }
  if (read_ahead_)
    if (auto record = next_read_ahead()) return record;
  if (!in_chain_order_ && !pages_unsure_ && db.file_is_current()) {
    std::optional<ChainRecord> record;
    switch (next_from_pages(record)) {
      case PagesGave::record: return record;
      case PagesGave::end: return std::nullopt;
      case PagesGave::go_on:
      case PagesGave::yielded: break;
    }
  }
  auto& cursor = db.walk;
  for (;;) {
    SqlStatement& query = in_chain_order_ ? db.st().walk_records : db.st().walk_by_ref;
    const bool goes_on = cursor.query == &query && cursor.chain == chain_ &&
                         cursor.after == after_ && cursor.after_ref == after_ref_ &&
                         cursor.generation == db.generation;
    if (!goes_on) {
      if (cursor.query) cursor.query->reset();
      query.reset();
      query.bind(1, chain_).bind(2, in_chain_order_ ? after_ : after_ref_);
    }
    cursor.query = nullptr;
    bool row = false;
    try {
      row = query.step();
    } catch (...) {
      query.reset();
      throw;
    }
    if (!row) {
      query.reset();
      if (in_chain_order_ || !db.has_records_between(chain_, after_, largest_position))
        return std::nullopt;
      in_chain_order_ = true;
      continue;
    }
    // Each step must move on in the chain; in a damaged file a position that
    // is not a number, or that does not grow, would give the same records
    // again and again.
    const auto values = query.numbered_text();
    if (!values) {
      query.reset();
      db.fail(error::not_a_database, "damaged chain order");
    }
    const std::int64_t position = values->second;
    if (position <= after_ && in_chain_order_) {
      query.reset();
      db.fail(error::not_a_database, "damaged chain order");
    }
    if (!in_chain_order_ &&
        (position <= after_ || db.has_records_between(chain_, after_, position))) {
      query.reset();
      in_chain_order_ = true;
      continue;
    }
    after_ = position;
    after_ref_ = values->first;
    const int passes = test_ ? test_(values->text) : 1;
    cursor.query = &query;
    cursor.chain = chain_;
    cursor.after = after_;
    cursor.after_ref = after_ref_;
    cursor.generation = db.generation;
    if (passes > 0) {
      ChainRecord record{std::string(values->text), RecordRef(after_ref_), passes};
      if (!db.keeps_walk_open()) db.close_walk();
      return record;
    }
  }
}

}  // namespace quill
