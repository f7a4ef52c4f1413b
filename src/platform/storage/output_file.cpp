#include "platform/storage/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/printer_pipe.hpp"

namespace quill {

namespace {

enum class Destination { file, printer, serial_port, standard_output, standard_error };

constexpr const char* printer_command = "lp";
constexpr const char* serial_port_device = "/dev/ttyS0";
// How long a pipe's reader may take no bytes at all before the export gives
// up on it, rather than wait for good with the database held.
constexpr int pipe_patience_ms = 5000;

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

Destination destination_of(std::string_view dos_path) {
  const std::string name = lower_case(dos_path);
  if (name == "prn" || name == "lpt1") return Destination::printer;
  if (name == "com1") return Destination::serial_port;
  if (name == "stdout") return Destination::standard_output;
  if (name == "stderr") return Destination::standard_error;
  return Destination::file;
}

[[noreturn]] void write_failed(const std::string& path, int failure) {
  if (failure == ETIMEDOUT)
    fatal_error(error::io_error, path + ": the pipe's reader stopped reading");
  fail_write(path, failure);
}

// Opens an export file for writing without ever waiting: a pipe that
// nothing reads, or a device that is not ready, is refused at once. Only a
// pipe stays non-blocking, for write_all to watch its reader (a reader
// that has gone is EPIPE, SIGPIPE being ignored by the process).
int open_export_file(const std::string& host, std::string* reason) {
  const int fd =
      ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    *reason = errno == ENXIO ? "a pipe that nothing reads" : std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

struct OutputFile::Impl {
  std::string path;  // as the user gave it, for messages
  Destination destination = Destination::file;
  int fd = -1;
  bool owns_fd = true;
  PrinterPipe printer;
  char last_byte = '\n';  // the last byte written to a standard stream
};

namespace {

bool standard_stream(Destination d) {
  return d == Destination::standard_output || d == Destination::standard_error;
}

}  // namespace

OutputFile::OutputFile(const PlatformSettings& settings, TerminalSuspender& terminal)
    : settings_(settings), terminal_(terminal) {}

OutputFile::~OutputFile() {
  if (!impl_) return;
  if (impl_->destination == Destination::printer)
    finish_printer(impl_->printer);
  else if (impl_->owns_fd)
    ::close(impl_->fd);
}

void OutputFile::open_output_file(std::string_view dos_path) {
  if (impl_) close_file();
  auto impl = std::make_unique<Impl>();
  impl->path = std::string(dos_path);
  impl->destination = destination_of(dos_path);
  const auto cannot_create = [&](const std::string& reason) {
    fatal_error(error::cannot_create_file, impl->path + ": " + reason);
  };
  switch (impl->destination) {
    case Destination::printer: {
      std::string reason;
      impl->printer = start_printer(printer_command, &reason);
      if (impl->printer.fd < 0) cannot_create(reason);
      impl->fd = impl->printer.fd;
      break;
    }
    case Destination::serial_port:
      // Without waiting for a carrier that may never come.
      impl->fd = ::open(serial_port_device, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (impl->fd < 0) cannot_create(std::strerror(errno));
      ::fcntl(impl->fd, F_SETFL, ::fcntl(impl->fd, F_GETFL) & ~O_NONBLOCK);
      break;
    case Destination::standard_output:
      impl->fd = STDOUT_FILENO;
      impl->owns_fd = false;
      break;
    case Destination::standard_error:
      impl->fd = STDERR_FILENO;
      impl->owns_fd = false;
      break;
    case Destination::file: {
      const auto host = host_path(dos_path, settings_);
      if (!host) cannot_create("no folder for that drive (see drive_X in runo.sys)");
      // Emptying the open database would lose every note, and closing the
      // descriptor afterwards would drop the database's lock.
      if (names_open_database(*host)) cannot_create("a file of the note database");
      std::string reason;
      impl->fd = open_export_file(*host, &reason);
      if (impl->fd < 0) cannot_create(reason);
      break;
    }
  }
  impl_ = std::move(impl);
}

void OutputFile::convert_text_with(std::function<std::string(std::string_view)> convert) {
  convert_ = std::move(convert);
}

void OutputFile::write(std::string_view bytes) {
  if (!impl_) fatal_error(error::bad_parameters, "write to an output file that is not open");
  std::string converted;
  if (convert_ && impl_->destination != Destination::printer &&
      impl_->destination != Destination::serial_port) {
    converted = convert_(bytes);
    bytes = converted;
  }
  int failure = 0;
  if (standard_stream(impl_->destination)) {
    terminal_.with_terminal_suspended(
        [&] { failure = write_all(impl_->fd, bytes, pipe_patience_ms); });
    if (!bytes.empty()) impl_->last_byte = bytes.back();
  } else
    failure = write_all(impl_->fd, bytes, pipe_patience_ms);
  if (failure != 0) write_failed(impl_->path, failure);
}

void OutputFile::close_file() {
  if (!impl_) return;
  const std::unique_ptr<Impl> impl = std::move(impl_);
  if (impl->destination == Destination::printer) {
    const int status = finish_printer(impl->printer);
    if (status != 0)
      fatal_error(error::io_error,
                  impl->path + ": " + printer_command + " failed" +
                      (status > 0 ? " (exit status " + std::to_string(status) + ")" : ""));
    return;
  }
  // A text without a line end at its end, shown on the terminal, gets one
  // there: the line after it would start at its last character. A file or
  // a pipe behind the stream gets the note's bytes alone.
  if (standard_stream(impl->destination) && impl->last_byte != '\n' &&
      ::isatty(impl->fd) != 0) {
    int failure = 0;
    terminal_.with_terminal_suspended([&] { failure = write_all(impl->fd, "\n"); });
    if (failure != 0) write_failed(impl->path, failure);
  }
  if (impl->owns_fd && ::close(impl->fd) != 0 && errno != EINTR) write_failed(impl->path, errno);
}

}  // namespace quill
