#include "platform/storage/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/screen/fatal.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/printer_pipe.hpp"

namespace quill {

namespace {

enum class Destination { file, printer, serial_port, standard_output, standard_error };

constexpr const char* printer_command = "lp";
constexpr const char* serial_port_device = "/dev/ttyS0";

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

// A write to a pipe whose reader has gone must fail with EPIPE rather than
// end the program by SIGPIPE.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_);
  }
  ~SigpipeIgnored() { ::sigaction(SIGPIPE, &old_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

// Writes all of bytes; the errno of a failure, or 0.
int write_all(int fd, std::string_view bytes) {
  SigpipeIgnored no_sigpipe;
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(std::size_t(done));
  }
  return 0;
}

[[noreturn]] void write_failed(const std::string& path, int failure) {
  // A file size limit or a quota leaves no room just as a full disk does.
  const bool no_room = failure == ENOSPC || failure == EFBIG || failure == EDQUOT;
  fatal_error(no_room ? error::disk_full : error::io_error,
              path + ": " + std::strerror(failure));
}

}  // namespace

struct OutputFile::Impl {
  std::string path;  // as the user gave it, for messages
  Destination destination = Destination::file;
  int fd = -1;
  bool owns_fd = true;
  PrinterPipe printer;
};

OutputFile::OutputFile(Console& console) : console_(console) {}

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
      impl->fd = ::open(serial_port_device, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (impl->fd < 0) cannot_create(std::strerror(errno));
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
      const auto host = host_path(dos_path, console_.settings());
      if (!host) cannot_create("no folder for that drive (see drive_X in runo.sys)");
      // Emptying the open database would lose every note, and closing the
      // descriptor afterwards would drop the database's lock.
      if (names_open_database(*host)) cannot_create("the note database itself");
      impl->fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
      if (impl->fd < 0) cannot_create(std::strerror(errno));
      break;
    }
  }
  impl_ = std::move(impl);
}

void OutputFile::write(std::string_view bytes) {
  if (!impl_) fatal_error(error::bad_parameters, "write to an output file that is not open");
  int failure = 0;
  if (impl_->destination == Destination::standard_output ||
      impl_->destination == Destination::standard_error)
    console_.with_terminal_suspended([&] { failure = write_all(impl_->fd, bytes); });
  else
    failure = write_all(impl_->fd, bytes);
  if (failure != 0) write_failed(impl_->path, failure);
}

void OutputFile::close_file() {
  if (!impl_) return;
  const std::unique_ptr<Impl> impl = std::move(impl_);
  if (impl->destination == Destination::printer) {
    const int status = finish_printer(impl->printer);
    if (status != 0)
      fatal_error(error::io_error, impl->path + ": " + printer_command + " failed" +
                                       (status > 0 ? " (exit status " + std::to_string(status) + ")"
                                                   : ""));
    return;
  }
  if (impl->owns_fd && ::close(impl->fd) != 0 && errno != EINTR)
    write_failed(impl->path, errno);
}

}  // namespace quill
