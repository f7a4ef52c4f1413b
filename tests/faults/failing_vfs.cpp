/*
 * Puts a thin layer between SQLite and its default file system that can make chosen writes and
 * syncs fail. install() looks up the ordinary layer and registers the wrapper over it; vfs_open
 * then pairs each file with the real one, and the file functions unwrap it and forward. file_write
 * and file_sync first ask should_fail, which counts the call and consults the armed plan. Plan and
 * counters are globals shared by all open files, so a count runs across database and journal
 * alike.
 */
#include "failing_vfs.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace quill::testing {

namespace {

// Null until install() has run, which is also how install() knows it has; the forwarding functions
// below rely on it being set.
sqlite3_vfs* real_vfs = nullptr;
FaultPlan plan;
bool failing_for_good = false;
int injected = 0, writes = 0, syncs = 0;

// Decides whether this call of the given kind fails, and counts it.
bool should_fail(FaultPlan::Target kind) {
  int& seen = kind == FaultPlan::Target::write ? writes : syncs;
  ++seen;
  if (failing_for_good) return true;
  // With pass_first 2 the first two calls give seen 1 and 2 and pass; the third gives 3 and fails.
  if (plan.target != kind || seen <= plan.pass_first) return false;
  if (plan.sticky) failing_for_good = true;
  plan.target = FaultPlan::Target::none;  // one fault per arm unless sticky
  return true;
}

// base must stay first: SQLite holds a pointer to it, and real_of casts that back to the whole
// struct.
struct WrappedFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<WrappedFile*>(f)->real; }

int file_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int file_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return real_of(f)->pMethods->xRead(real_of(f), buffer, amount, offset);
}
int file_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (should_fail(FaultPlan::Target::write)) {
    ++injected;
    // A torn write of 4096 bytes puts 2048 down and still reports failure. A single byte has no
    // half to write.
    if (plan.torn && amount > 1)
      real_of(f)->pMethods->xWrite(real_of(f), buffer, amount / 2, offset);
    // A code of 0 is SQLITE_OK and would report success, so it selects the general write error.
    return plan.code ? plan.code : SQLITE_IOERR_WRITE;
  }
  return real_of(f)->pMethods->xWrite(real_of(f), buffer, amount, offset);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) {
  // Truncation is never the first fault: it fails only once a sticky one has struck, and is not
  // counted in injected.
  if (failing_for_good) return SQLITE_IOERR_TRUNCATE;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int file_sync(sqlite3_file* f, int flags) {
  if (should_fail(FaultPlan::Target::sync)) {
    ++injected;
    return plan.code ? plan.code : SQLITE_IOERR_FSYNC;
  }
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int file_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int file_unlock(sqlite3_file* f, int level) {
  return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int file_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int file_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int file_device(sqlite3_file* f) {
  return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
int file_shm_map(sqlite3_file* f, int page, int page_size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, page_size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int file_shm_unmap(sqlite3_file* f, int remove) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}
int file_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

// One table per version of the layer beneath, so SQLite never calls a
// method the real file does not have.
sqlite3_io_methods methods_for_version(int version) {
  // Slots above the given version stay null; iVersion keeps SQLite from calling them.
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = file_close;
  m.xRead = file_read;
  m.xWrite = file_write;
  m.xTruncate = file_truncate;
  m.xSync = file_sync;
  m.xFileSize = file_size;
  m.xLock = file_lock;
  m.xUnlock = file_unlock;
  m.xCheckReservedLock = file_check_reserved;
  m.xFileControl = file_control;
  m.xSectorSize = file_sector_size;
  m.xDeviceCharacteristics = file_device;
  if (version >= 2) {
    m.xShmMap = file_shm_map;
    m.xShmLock = file_shm_lock;
    m.xShmBarrier = file_shm_barrier;
    m.xShmUnmap = file_shm_unmap;
  }
  if (version >= 3) {
    m.xFetch = file_fetch;
    m.xUnfetch = file_unfetch;
  }
  return m;
}

// An open file keeps a pointer to its table, so the tables must outlive every file.
const sqlite3_io_methods methods_v1 = methods_for_version(1);
const sqlite3_io_methods methods_v2 = methods_for_version(2);
const sqlite3_io_methods methods_v3 = methods_for_version(3);

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* wrapped = reinterpret_cast<WrappedFile*>(file);
  // The real file lives in the same block, straight after the wrapper; szOsFile set in install()
  // makes SQLite allocate room for both.
  wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
  wrapped->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, wrapped->real, flags, out_flags);
  // Judged by pMethods and not by rc: SQLite closes a file whose pMethods is set even when opening
  // failed, and that close must reach the real one.
  if (wrapped->real->pMethods) {
    const int version = wrapped->real->pMethods->iVersion;
    wrapped->base.pMethods = version >= 3 ? &methods_v3 : version == 2 ? &methods_v2 : &methods_v1;
  }
  return rc;
}
// The real layer is passed itself, not the wrapper, since it may read its own fields through that
// pointer.
int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* vfs_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void vfs_dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void vfs_dl_close(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int vfs_randomness(sqlite3_vfs*, int n, char* out) {
  return real_vfs->xRandomness(real_vfs, n, out);
}
int vfs_sleep(sqlite3_vfs*, int micros) { return real_vfs->xSleep(real_vfs, micros); }
int vfs_current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int vfs_last_error(sqlite3_vfs*, int n, char* out) {
  return real_vfs->xGetLastError ? real_vfs->xGetLastError(real_vfs, n, out) : 0;
}
int vfs_current_time_64(sqlite3_vfs*, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

sqlite3_vfs failing_vfs{};

}  // namespace

void FailingVfs::install() {
  // A second run would find this layer as the default and make it forward to itself without end.
  if (real_vfs) return;
  if (sqlite3_initialize() != SQLITE_OK) std::abort();
  real_vfs = sqlite3_vfs_find(nullptr);
  if (!real_vfs) std::abort();
  failing_vfs.iVersion = 2;
  failing_vfs.szOsFile = int(sizeof(WrappedFile)) + real_vfs->szOsFile;
  failing_vfs.mxPathname = real_vfs->mxPathname;
  failing_vfs.zName = "quillery-failing";
  failing_vfs.xOpen = vfs_open;
  failing_vfs.xDelete = vfs_delete;
  failing_vfs.xAccess = vfs_access;
  failing_vfs.xFullPathname = vfs_full_pathname;
  failing_vfs.xDlOpen = vfs_dl_open;
  failing_vfs.xDlError = vfs_dl_error;
  failing_vfs.xDlSym = vfs_dl_sym;
  failing_vfs.xDlClose = vfs_dl_close;
  failing_vfs.xRandomness = vfs_randomness;
  failing_vfs.xSleep = vfs_sleep;
  failing_vfs.xCurrentTime = vfs_current_time;
  failing_vfs.xGetLastError = vfs_last_error;
  failing_vfs.xCurrentTimeInt64 = vfs_current_time_64;
  // The 1 makes it the default; connections already open keep the layer they began with.
  if (sqlite3_vfs_register(&failing_vfs, 1) != SQLITE_OK) std::abort();
}

void FailingVfs::arm(const FaultPlan& p) {
  install();
  // A copy, because should_fail clears its target when the fault fires.
  plan = p;
  failing_for_good = false;
  injected = writes = syncs = 0;
}

// Arming an empty plan also zeroes the counters, so read them first.
void FailingVfs::disarm() { arm(FaultPlan{}); }

int FailingVfs::faults_injected() { return injected; }
// Failed attempts count too: should_fail raises the count before it decides.
int FailingVfs::writes_seen() { return writes; }
int FailingVfs::syncs_seen() { return syncs; }

}  // namespace quill::testing
