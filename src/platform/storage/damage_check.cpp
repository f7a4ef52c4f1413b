#include "platform/storage/damage_check.hpp"

#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <utility>

#include "platform/storage/read_holds.hpp"

namespace quill {

namespace {

// How many times writers elsewhere may make the check start again.
constexpr int restarts_for_writers = 3;

}  // namespace

DamageCheck::DamageCheck(std::string path, int holds, int lock_fd)
    : path_(std::move(path)), lock_fd_(lock_fd), paused_(holds) {
  thread_ = std::thread([this] { run(); });
}

DamageCheck::~DamageCheck() { stop(); }

void DamageCheck::run() {
  {
    std::unique_lock<std::mutex> hold(mutex_);
    // The lowest priority there is, unless someone waits for the check
    // already; where the system refuses it, the nicest.
    sched_param none{};
    if (!waiting_ && pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0) {
      niced_ = true;
      (void)setpriority(PRIO_PROCESS, 0, 19);
    }
    changed_.wait(hold, [&] { return stopping_ || waiting_ || paused_ == 0; });
  }
  std::optional<Finding> finding;
  sqlite3* db = nullptr;
  if (!stopping_ && sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                                    nullptr) == SQLITE_OK) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      db_ = db;
    }
    sqlite3_busy_timeout(db, 1000);
    sqlite3_progress_handler(db, 4000, &DamageCheck::on_progress, this);
    sqlite3_stmt* check = nullptr;
    if (!stopping_ &&
        sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK) {
      int rc = sqlite3_step(check);
      for (int restarts = 0; writer_waited_ && !stopping_ && restarts < restarts_for_writers;
           ++restarts) {
        // The read lock is given back with the reset; the writer's commit
        // goes first, and then the check begins again.
        writer_waited_ = false;
        note_read_given_back();
        sqlite3_reset(check);
        rc = sqlite3_step(check);
      }
      if (stopping_ || writer_waited_) {
        // What an interrupted check says is not a finding.
      } else if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        const std::string said = text ? text : "";
        finding = Finding{said == "ok", said == "ok" ? std::string() : said};
      } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        finding = Finding{false, sqlite3_errstr(rc)};
      }
    }
    sqlite3_finalize(check);
    std::lock_guard<std::mutex> hold(mutex_);
    db_ = nullptr;
  }
  sqlite3_close_v2(db);
  std::lock_guard<std::mutex> hold(mutex_);
  finding_ = std::move(finding);
  done_ = true;
  changed_.notify_all();
}

int DamageCheck::on_progress(void* self) {
  auto& check = *static_cast<DamageCheck*>(self);
  if (check.stopping_) return 1;
  if (check.lock_fd_ < 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (now < check.next_look_) return 0;
  check.next_look_ = now + std::chrono::milliseconds(1);
  if (!writer_waits_on(check.lock_fd_)) return 0;
  check.writer_waited_ = true;
  return 1;
}

std::optional<DamageCheck::Finding> DamageCheck::wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  waiting_ = true;
  changed_.notify_all();
  if (!done_) {
    // Someone waits for it now: the check needs the time an ordinary thread
    // gets, which on a busy machine an idle one may never see. Where the
    // system will not give that back to it, the waiter does the check
    // itself instead.
    sched_param ordinary{};
    if (niced_ || pthread_setschedparam(thread_.native_handle(), SCHED_OTHER, &ordinary) != 0) {
      hold.unlock();
      stop();
      return std::nullopt;
    }
  }
  changed_.wait(hold, [&] { return done_; });
  return finding_;
}

bool DamageCheck::finished() {
  std::lock_guard<std::mutex> hold(mutex_);
  return done_;
}

void DamageCheck::pause() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++paused_;
}

void DamageCheck::resume() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (paused_ > 0) --paused_;
  changed_.notify_all();
}

void DamageCheck::stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    // SQLite's check of the pages looks for this between pages.
    if (db_ != nullptr) sqlite3_interrupt(db_);
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace quill
