// A preloaded library that records every call through which a program
// changes files: the calls that make, write, cut, sync, name and remove
// them, with their data. The record goes to the file named by
// QUILLERY_FS_RECORD, one entry after another (an entry_head below, then its
// strings and data; crash_states.cpp reads them back); entries of a call are
// written after the call returned, so their order is the order in which the
// program saw them done.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// These numbers are part of the record's format: FsCall::Op in crash_states.hpp gives the same
// calls the same values, so a number changed here has to change there too. A call made without a
// descriptor is recorded with fd -1.
enum {
  op_open = 1,      // path, fd = result, flags, length = mode
  op_write = 2,     // fd, offset, data
  op_truncate = 3,  // fd, length
  op_fsync = 4,     // fd (fdatasync too)
  op_syncfs = 5,    // everything on the disk (sync too)
  op_rename = 6,    // path -> path2, flags
  op_link = 7,      // path -> path2
  op_unlink = 8,    // path
  op_mkdir = 9,     // path
  op_close = 10,    // fd
  op_rmdir = 11,    // path
  op_dup = 12,      // fd -> result
};

// Written just as it lies in memory. The order of the fields leaves no gaps: 16 bytes up to flags,
// 32 up to length, 40 up to path2_size, 48 up to data_size and 56 in all, with reserved filling
// the last eight. The sizes count no closing zero, since the strings follow without one.
struct entry_head {
  uint32_t op;
  int32_t fd;
  int32_t result;
  int32_t flags;
  int64_t offset;
  int64_t length;
  uint32_t path_size;
  uint32_t path2_size;
  uint64_t data_size;
  // Descriptor numbers belong to one process, so fd 5 of a program and fd 5 of its child can only
  // be told apart by this.
  int32_t pid;  // which process made the call: a program and its children
  int32_t reserved;
};

static pthread_mutex_t record_lock = PTHREAD_MUTEX_INITIALIZER;
// Holds -2 until recorder has tried to open the record, then its descriptor, or -1 when there is
// none to write to.
static int record_fd = -2;
// Room for a folder and a name joined.
#define PATH_ROOM (2 * PATH_MAX + 2)

// RTLD_NEXT looks only behind this library in the search order, so the wrapper's own name leads to
// the C library's function and not back to the wrapper.
static void* next_fn(const char* name) { return dlsym(RTLD_NEXT, name); }

// Declares a pointer real_name that is looked up on the first call and kept for the later ones. It
// expands to a declaration and an if, so it must stand as a statement of its own at the start of a
// function body.
#define REAL(ret, name, ...)              \
  static ret (*real_##name)(__VA_ARGS__); \
  if (!real_##name) real_##name = (ret(*)(__VA_ARGS__))next_fn(#name)

// The recorder's own way to the disk, past the wrappers below, which would record its work as if
// the program had done it. Both are set before record_fd is, so put_all may use raw_write once
// recorder has returned a descriptor.
static int (*raw_open)(const char*, int, ...);
static ssize_t (*raw_write)(int, const void*, size_t);

// Opens the record on first use and returns the same answer from then on. When the variable is
// unset or empty, or the open fails, the answer is -1 for the life of the process, and record then
// does nothing.
static int recorder(void) {
  if (record_fd != -2) return record_fd;
  const char* path = getenv("QUILLERY_FS_RECORD");
  if (!raw_open) raw_open = (int (*)(const char*, int, ...))next_fn("open");
  if (!raw_write) raw_write = (ssize_t(*)(int, const void*, size_t))next_fn("write");
  int fd = -1;
  // O_APPEND lets several processes add to one record without overwriting each other. O_CLOEXEC
  // keeps the descriptor out of a program started by exec, which opens the record for itself if
  // this library is loaded there too.
  if (path && *path) fd = raw_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // Away from the low numbers, where programs expect their own files.
  if (fd >= 0) {
    // Takes the first free number from 900 up, or keeps the first descriptor if there is none. The
    // old one is closed through the next close because the wrapper below would call record, and so
    // recorder again while record_fd is still -2, opening the record over and over.
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 900);
    if (high >= 0) {
      ((int (*)(int))next_fn("close"))(fd);
      fd = high;
    }
  }
  record_fd = fd;
  return fd;
}

// The first test keeps a program's -1 from matching a record_fd of -1.
static int is_recorder(int fd) { return fd >= 0 && fd == record_fd; }

// An absolute path for a path given relative to dirfd.
static void resolve(int dirfd, const char* path, char* out) {
  // The caller's buffer must have PATH_ROOM bytes. A missing path becomes an empty string; dots
  // and links in a path are kept as given.
  if (!path) {
    out[0] = 0;
    return;
  }
  if (path[0] == '/') {
    snprintf(out, PATH_ROOM, "%s", path);
    return;
  }
  char base[PATH_MAX];
  base[0] = 0;
  if (dirfd == AT_FDCWD) {
    if (!getcwd(base, sizeof base)) base[0] = 0;
  } else {
    // The kernel shows each open descriptor as a link to what it stands for. With dirfd 7 open on
    // /tmp/x, the name a becomes /tmp/x/a.
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    // readlink adds no closing zero, so one byte is held back for it and the zero is put after the
    // n bytes read, or at the start when it failed.
    const ssize_t n = readlink(link, base, sizeof base - 1);
    base[n > 0 ? n : 0] = 0;
  }
  snprintf(out, PATH_ROOM, "%s/%s", base, path);
}

static void put_all(int fd, const void* bytes, size_t size) {
  const char* p = bytes;
  while (size > 0) {
    const ssize_t done = raw_write(fd, p, size);
    // A short write goes on with what is left, and a signal's interruption is tried again. Other
    // errors end the entry where it stands, and so does a write of 0 bytes, which could otherwise
    // repeat for ever.
    if (done <= 0) {
      if (done < 0 && errno == EINTR) continue;
      return;
    }
    p += done;
    size -= (size_t)done;
  }
}

static void record(uint32_t op, int fd, int result, int flags, int64_t offset, int64_t length,
                   const char* path, const char* path2, const struct iovec* data, int pieces) {
  // The program must find errno as its own call left it. That matters most for a failed close,
  // which is recorded before the program looks at the error.
  const int saved = errno;
  const int out = recorder();
  if (out < 0) {
    errno = saved;
    return;
  }
  struct entry_head head;
  memset(&head, 0, sizeof head);
  head.op = op;
  head.fd = fd;
  head.result = result;
  head.flags = flags;
  head.offset = offset;
  head.length = length;
  head.path_size = path ? (uint32_t)strlen(path) : 0;
  head.path2_size = path2 ? (uint32_t)strlen(path2) : 0;
  // The lengths of the pieces add up, so the data reads back as one run of bytes. Pieces of 4 and
  // 2 bytes with the path /a/b give a data_size of 6 and an entry of 56 + 4 + 0 + 6 = 66 bytes.
  for (int i = 0; i < pieces; ++i) head.data_size += data[i].iov_len;
  // No signal handler may run inside, where it would wait for the lock its
  // own thread holds when it writes (to a wake pipe, say).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  head.pid = (int32_t)getpid();
  pthread_mutex_lock(&record_lock);
  // One write for the whole entry: the record is opened to append, so the
  // entries of a program and of the children it runs beside it (git's, say)
  // never mix.
  const size_t whole = sizeof head + head.path_size + head.path2_size + head.data_size;
  // The order is fixed: the head, path, path2, then the data, which is how the sizes in the head
  // let a reader cut them apart.
  char* entry = malloc(whole);
  if (entry) {
    char* at = entry;
    memcpy(at, &head, sizeof head);
    at += sizeof head;
    if (path) memcpy(at, path, head.path_size);
    at += head.path_size;
    if (path2) memcpy(at, path2, head.path2_size);
    at += head.path2_size;
    for (int i = 0; i < pieces; ++i) {
      memcpy(at, data[i].iov_base, data[i].iov_len);
      at += data[i].iov_len;
    }
    put_all(out, entry, whole);
    free(entry);
  } else {
    // Without memory for the whole entry, the same bytes go out in the same order in separate
    // writes. The lock still keeps other threads of this process from writing in between.
    put_all(out, &head, sizeof head);
    if (head.path_size) put_all(out, path, head.path_size);
    if (head.path2_size) put_all(out, path2, head.path2_size);
    for (int i = 0; i < pieces; ++i) put_all(out, data[i].iov_base, data[i].iov_len);
  }
  // The lock is given up before the signals are let in again; the other way round, a waiting
  // handler could run at once and want the lock its thread still holds.
  pthread_mutex_unlock(&record_lock);
  pthread_sigmask(SIG_SETMASK, &before, NULL);
  errno = saved;
}

static void record_open(int dirfd, const char* path, int flags, mode_t mode, int result) {
  // A failed open gave no descriptor, so there is nothing that later entries could refer to.
  if (result < 0) return;
  char full[PATH_ROOM];
  resolve(dirfd, path, full);
  record(op_open, result, result, flags, 0, mode, full, NULL, NULL, 0);
}

static mode_t mode_of(int flags, va_list args) {
  // The mode may be read only when the caller had to pass one, which is when a file can be made.
  // O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, so all of them are
  // compared: opening a folder with O_DIRECTORY alone gives mode 0.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  REAL(int, open, const char*, int, ...);
  const int fd = real_open(path, flags, mode);
  record_open(AT_FDCWD, path, flags, mode, fd);
  return fd;
}

// Programs built for large files call the names ending in 64, which are symbols of their own and
// need wrappers of their own.
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  REAL(int, open64, const char*, int, ...);
  const int fd = real_open64(path, flags, mode);
  record_open(AT_FDCWD, path, flags, mode, fd);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  REAL(int, openat, int, const char*, int, ...);
  const int fd = real_openat(dirfd, path, flags, mode);
  record_open(dirfd, path, flags, mode, fd);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  REAL(int, openat64, int, const char*, int, ...);
  const int fd = real_openat64(dirfd, path, flags, mode);
  record_open(dirfd, path, flags, mode, fd);
  return fd;
}

// Fortified builds call these checking forms in place of open when no mode is passed. Sending them
// to the wrappers above records them, with no second entry.
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags); }

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) {
  return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// The C library makes temporary files through its own inner open, which
// no preloaded open sees: the file made is recorded here instead.
int mkostemp(char* pattern, int flags) {
  REAL(int, mkostemp, char*, int);
  const int fd = real_mkostemp(pattern, flags);
  // The real call has by now written the chosen name over the X's in pattern, so the path recorded
  // is that of the file made. The flags and mode are given by hand, as the caller passes only the
  // extra flags.
  record_open(AT_FDCWD, pattern, O_RDWR | O_CREAT | O_EXCL | flags, 0600, fd);
  return fd;
}
int mkostemp64(char* pattern, int flags) { return mkostemp(pattern, flags); }
// Goes through the wrapper above, which does the recording.
int mkstemp(char* pattern) { return mkostemp(pattern, 0); }
int mkstemp64(char* pattern) { return mkostemp(pattern, 0); }

static int64_t position_of(int fd) { return (int64_t)lseek(fd, 0, SEEK_CUR); }

// A descriptor opened to append writes at the end of the file wherever its position was, so the
// writes below record offset -1 for it.
static int appends(int fd) { return (fcntl(fd, F_GETFL) & O_APPEND) != 0; }

// Only writes to files count: a terminal, a pipe or a socket keeps nothing
// after a power loss.
static int is_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  REAL(ssize_t, write, int, const void*, size_t);
  // Passes writes to the record itself through without an entry.
  if (is_recorder(fd)) return real_write(fd, bytes, size);
  const ssize_t done = real_write(fd, bytes, size);
  if (done > 0 && is_file(fd)) {
    // The position is asked after the write, so the start is found by going back: a write of 5
    // bytes that leaves the position at 15 began at 10. Only the bytes taken are recorded, which
    // may be fewer than size.
    const int64_t end = appends(fd) ? -1 : position_of(fd);
    struct iovec piece = {(void*)bytes, (size_t)done};
    record(op_write, fd, (int)done, 0, end < 0 ? -1 : end - done, done, NULL, NULL, &piece, 1);
  }
  return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  REAL(ssize_t, pwrite, int, const void*, size_t, off_t);
  const ssize_t done = real_pwrite(fd, bytes, size, offset);
  // No is_file test is needed to keep out pipes and sockets: they refuse a write at an offset. The
  // offset is the caller's, and the descriptor's position does not move.
  if (done > 0) {
    struct iovec piece = {(void*)bytes, (size_t)done};
    record(op_write, fd, (int)done, 0, offset, done, NULL, NULL, &piece, 1);
  }
  return done;
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
  REAL(ssize_t, pwrite64, int, const void*, size_t, off_t);
  const ssize_t done = real_pwrite64(fd, bytes, size, offset);
  if (done > 0) {
    struct iovec piece = {(void*)bytes, (size_t)done};
    record(op_write, fd, (int)done, 0, offset, done, NULL, NULL, &piece, 1);
  }
  return done;
}

// The pieces of an iovec list that a write of done bytes took.
static int taken_pieces(const struct iovec* list, int count, ssize_t done, struct iovec* out) {
  int n = 0;
  for (int i = 0; i < count && done > 0 && n < 64; ++i) {
    // The last piece is cut to what was written: lists of 4, 4 and 4 bytes with done at 6 give
    // pieces of 4 and 2. The limit of 64 is the size of the arrays in both callers.
    size_t size = list[i].iov_len < (size_t)done ? list[i].iov_len : (size_t)done;
    out[n].iov_base = list[i].iov_base;
    out[n].iov_len = size;
    done -= (ssize_t)size;
    ++n;
  }
  return n;
}

ssize_t writev(int fd, const struct iovec* list, int count) {
  REAL(ssize_t, writev, int, const struct iovec*, int);
  const ssize_t done = real_writev(fd, list, count);
  if (done > 0 && !is_recorder(fd) && is_file(fd)) {
    const int64_t end = appends(fd) ? -1 : position_of(fd);
    struct iovec pieces[64];
    // The pieces point into the caller's buffers and are copied by record before the call returns.
    const int n = taken_pieces(list, count, done, pieces);
    record(op_write, fd, (int)done, 0, end < 0 ? -1 : end - done, done, NULL, NULL, pieces, n);
  }
  return done;
}

ssize_t pwritev(int fd, const struct iovec* list, int count, off_t offset) {
  REAL(ssize_t, pwritev, int, const struct iovec*, int, off_t);
  const ssize_t done = real_pwritev(fd, list, count, offset);
  if (done > 0) {
    struct iovec pieces[64];
    const int n = taken_pieces(list, count, done, pieces);
    record(op_write, fd, (int)done, 0, offset, done, NULL, NULL, pieces, n);
  }
  return done;
}

int ftruncate(int fd, off_t length) {
  REAL(int, ftruncate, int, off_t);
  const int rc = real_ftruncate(fd, length);
  // The new length goes into the length field, whether it cuts the file or makes it longer.
  if (rc == 0) record(op_truncate, fd, 0, 0, 0, length, NULL, NULL, NULL, 0);
  return rc;
}
int ftruncate64(int fd, off_t length) {
  REAL(int, ftruncate64, int, off_t);
  const int rc = real_ftruncate64(fd, length);
  if (rc == 0) record(op_truncate, fd, 0, 0, 0, length, NULL, NULL, NULL, 0);
  return rc;
}

int fsync(int fd) {
  REAL(int, fsync, int);
  const int rc = real_fsync(fd);
  // Only a sync that succeeded is recorded, since a failed one promises nothing about what is on
  // the disk.
  if (rc == 0) record(op_fsync, fd, 0, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
int fdatasync(int fd) {
  REAL(int, fdatasync, int);
  const int rc = real_fdatasync(fd);
  // Has the same op as fsync; the 1 in flags is what tells them apart.
  if (rc == 0) record(op_fsync, fd, 0, 1, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
int syncfs(int fd) {
  REAL(int, syncfs, int);
  const int rc = real_syncfs(fd);
  if (rc == 0) record(op_syncfs, fd, 0, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
void sync(void) {
  REAL(void, sync, void);
  real_sync();
  // sync returns nothing that could be tested and names no file, so it is recorded each time, with
  // fd -1.
  record(op_syncfs, -1, 0, 0, 0, 0, NULL, NULL, NULL, 0);
}

static void record_two(uint32_t op, int dir1, const char* p1, int dir2, const char* p2, int flags) {
  char a[PATH_ROOM], b[PATH_ROOM];
  // Each path has its own folder descriptor, so the two are resolved apart. This runs after the
  // call has succeeded.
  resolve(dir1, p1, a);
  resolve(dir2, p2, b);
  record(op, -1, 0, flags, 0, 0, a, b, NULL, 0);
}

int rename(const char* from, const char* to) {
  REAL(int, rename, const char*, const char*);
  const int rc = real_rename(from, to);
  if (rc == 0) record_two(op_rename, AT_FDCWD, from, AT_FDCWD, to, 0);
  return rc;
}
int renameat(int d1, const char* from, int d2, const char* to) {
  REAL(int, renameat, int, const char*, int, const char*);
  const int rc = real_renameat(d1, from, d2, to);
  if (rc == 0) record_two(op_rename, d1, from, d2, to, 0);
  return rc;
}
int renameat2(int d1, const char* from, int d2, const char* to, unsigned flags) {
  REAL(int, renameat2, int, const char*, int, const char*, unsigned);
  const int rc = real_renameat2(d1, from, d2, to, flags);
  // The flags must be kept: with RENAME_EXCHANGE the two names change places, and neither goes
  // away.
  if (rc == 0) record_two(op_rename, d1, from, d2, to, (int)flags);
  return rc;
}
int link(const char* from, const char* to) {
  REAL(int, link, const char*, const char*);
  const int rc = real_link(from, to);
  if (rc == 0) record_two(op_link, AT_FDCWD, from, AT_FDCWD, to, 0);
  return rc;
}
int linkat(int d1, const char* from, int d2, const char* to, int flags) {
  REAL(int, linkat, int, const char*, int, const char*, int);
  const int rc = real_linkat(d1, from, d2, to, flags);
  if (rc == 0) record_two(op_link, d1, from, d2, to, flags);
  return rc;
}

static void record_one(uint32_t op, int dir, const char* path, int flags) {
  char a[PATH_ROOM];
  resolve(dir, path, a);
  record(op, -1, 0, flags, 0, 0, a, NULL, NULL, 0);
}

int unlink(const char* path) {
  REAL(int, unlink, const char*);
  const int rc = real_unlink(path);
  if (rc == 0) record_one(op_unlink, AT_FDCWD, path, 0);
  return rc;
}
int unlinkat(int dir, const char* path, int flags) {
  REAL(int, unlinkat, int, const char*, int);
  const int rc = real_unlinkat(dir, path, flags);
  // One call removes files and folders alike, and the flag decides which op the entry gets.
  if (rc == 0) record_one((flags & AT_REMOVEDIR) ? op_rmdir : op_unlink, dir, path, flags);
  return rc;
}
int rmdir(const char* path) {
  REAL(int, rmdir, const char*);
  const int rc = real_rmdir(path);
  if (rc == 0) record_one(op_rmdir, AT_FDCWD, path, 0);
  return rc;
}
int mkdir(const char* path, mode_t mode) {
  REAL(int, mkdir, const char*, mode_t);
  const int rc = real_mkdir(path, mode);
  if (rc == 0) record_one(op_mkdir, AT_FDCWD, path, (int)mode);
  return rc;
}
int mkdirat(int dir, const char* path, mode_t mode) {
  REAL(int, mkdirat, int, const char*, mode_t);
  const int rc = real_mkdirat(dir, path, mode);
  if (rc == 0) record_one(op_mkdir, dir, path, (int)mode);
  return rc;
}

int close(int fd) {
  REAL(int, close, int);
  // A program that closes all its descriptors in a loop would otherwise end the record. It gets
  // the answer for a number that is not open.
  if (is_recorder(fd)) {
    errno = EBADF;
    return -1;
  }
  const int rc = real_close(fd);
  // Recorded even when close failed, with its answer in result. The number can be given out again,
  // so a reader must know where its old meaning ended.
  record(op_close, fd, rc, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}

int dup(int fd) {
  REAL(int, dup, int);
  const int rc = real_dup(fd);
  if (rc >= 0) record(op_dup, fd, rc, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
int dup2(int fd, int to) {
  REAL(int, dup2, int, int);
  const int rc = real_dup2(fd, to);
  // When both numbers are the same, dup2 changes nothing and no entry is written. Otherwise to may
  // have stood for another file, which it closes without a close entry: the dup entry alone says
  // what the number means from now on.
  if (rc >= 0 && rc != fd) record(op_dup, fd, rc, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
int dup3(int fd, int to, int flags) {
  REAL(int, dup3, int, int, int);
  const int rc = real_dup3(fd, to, flags);
  // Needs no test for equal numbers, which dup3 refuses with an error.
  if (rc >= 0) record(op_dup, fd, rc, 0, 0, 0, NULL, NULL, NULL, 0);
  return rc;
}
