// The printer: the print command lp started without a shell, reading what
// the program writes from a pipe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quill {

struct PrinterPipe {
  int fd = -1;     // write end of the pipe to the command's input
  pid_t pid = -1;  // the command
};

// Starts command (looked up on PATH) with its input from a new pipe and its
// output and errors discarded, so they cannot disturb the screen. Gives the
// system's reason when the command cannot be started.
PrinterPipe start_printer(const std::string& command, std::string* reason);
// Closes the pipe and waits for the command; its exit status, or -1 when it
// was ended by a signal.
int finish_printer(PrinterPipe& printer);

}  // namespace quill
