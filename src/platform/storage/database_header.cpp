/*
 * Judges a would-be database from its first 100 bytes and its size, without calling SQLite. The
 * path version reads both through a short-lived read-only descriptor and hands them to the header
 * check, which returns the first mismatch it meets as text, or nothing.
 */
#include "platform/storage/database_header.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {

namespace {

constexpr std::size_t header_size = 100;
constexpr char sqlite_magic[] = "SQLite format 3";  // 16 bytes with its NUL

std::uint32_t big_endian(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed; bytes
  // 0x10 0x00 give 4096.
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::string> header_problem(const std::string& header, std::uint64_t file_size) {
  // Must come first: the reads below go up to byte 95 without a bounds check of their own.
  if (header.size() < header_size || file_size < header_size)
    return "not a valid database (too short)";
  if (std::memcmp(header.data(), sqlite_magic, sizeof sqlite_magic) != 0)
    return "not a valid database";
  if (big_endian(header, 68, 4) != quillery_application_id)
    return "not a valid database (the file of another program)";
  const std::uint32_t version = big_endian(header, 60, 4);
  if (version > quillery_schema_version)
    return "not a valid database (made by a newer Quillery, format " + std::to_string(version) +
           ")";
  // Newer formats have returned above, so with the schema at 1 only version 0 gets here.
  if (version != quillery_schema_version)
    return "not a valid database (unknown format " + std::to_string(version) + ")";
  std::uint32_t page_size = big_endian(header, 16, 2);
  if (page_size == 1) page_size = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 1000 & 999 is
  // 992.
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0)
    return "not a valid database (damaged header)";
  if (header[18] != 1 || header[19] != 1)
    return "not a valid database (not in rollback-journal form)";
  const bool count_valid = big_endian(header, 24, 4) == big_endian(header, 92, 4);
  if (count_valid) {
    // Widened before multiplying, as 1048576 pages of 4096 bytes would wrap to 0 in 32 bits.
    const std::uint64_t expected = std::uint64_t(big_endian(header, 28, 4)) * page_size;
    if (expected != file_size)
      return "not a valid database (truncated or damaged: " + std::to_string(file_size) +
             " bytes, " + std::to_string(expected) + " expected)";
  } else if (file_size % page_size != 0) {
    return "not a valid database (truncated or damaged)";
  }
  return std::nullopt;
}

std::optional<std::string> foreign_file_reason(const std::string& path) {
  // Closing this descriptor drops the process's POSIX locks on the file, so call this only while
  // the program does not hold the database open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  std::string header(header_size, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0) got = ::pread(fd, header.data(), header_size, 0);
  // Saved before close can change errno; a failed fstat also lands here, with got still -1.
  const int read_error = errno;
  ::close(fd);
  if (got < 0) return std::string(std::strerror(read_error));
  if (st.st_size == 0) return std::nullopt;
  // Cut to what was read, so that a short read fails the size check instead of passing as zero
  // bytes.
  header.resize(std::size_t(got));
  return header_problem(header, std::uint64_t(st.st_size));
}

}  // namespace quill
