/*
 * Runs a command fed through a pipe: starting it yields the write end and the process id, and
 * finishing closes that end, waits, and clears both.
 */
#include "platform/storage/printer_pipe.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/child_process.hpp"

namespace quill {

PrinterPipe start_printer(const std::string& command, std::string* reason) {
  int data[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise hold its own input
  // open and never see it end.
  if (::pipe2(data, O_CLOEXEC) != 0) {
    *reason = std::strerror(errno);
    return {};
  }
  ChildCommand printer;
  printer.argv = {command};
  printer.input_fd = data[0];
  printer.discard_output = true;  // nothing the command says may disturb the screen
  const StartedChild child = start_child(printer);
  ::close(data[0]);
  if (child.error != 0) {
    *reason = command + ": " + std::strerror(child.error);
    ::close(data[1]);
    return {};
  }
  return PrinterPipe{data[1], child.pid};
}

int finish_printer(PrinterPipe& printer) {
  // Closed before the wait, since a command reading to the end of its input would otherwise never
  // exit.
  if (printer.fd >= 0) ::close(printer.fd);
  printer.fd = -1;
  // A repeated call, or one after a failed start, ends here.
  if (printer.pid < 0) return -1;
  const auto status = wait_child(printer.pid);
  printer.pid = -1;
  if (!status || !WIFEXITED(*status)) return -1;
  return WEXITSTATUS(*status);
}

}  // namespace quill
