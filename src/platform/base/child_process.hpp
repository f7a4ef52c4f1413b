// Starting and waiting for a child process: the one place that does it, for
// the shell, the printer command and git.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quill {

struct ChildCommand {
  std::vector<std::string> argv;   // argv[0] names the program
  bool search_path = true;         // a name without '/' is looked up on PATH
  int input_fd = -1;               // becomes the child's standard input; -1 keeps ours
  bool discard_output = false;     // standard output and error go to /dev/null
  int output_fd = -1;              // becomes the child's standard output; -1 keeps ours
  int error_fd = -1;               // becomes the child's standard error; -1 keeps ours
  std::string folder{};            // the child's working folder; empty keeps ours
  // The child in a process group of its own, so that a signal to ours (a
  // kill of the program's group, Ctrl-C) lets it finish what it began.
  bool own_process_group = false;
  bool reset_all_signals = false;  // every signal at its default, not only SIGPIPE and SIGXFSZ
  // Changes to the environment the child inherits: "NAME=VALUE" sets NAME,
  // "NAME" alone removes it.
  std::vector<std::string> environment_changes{};
};

struct StartedChild {
  pid_t pid = -1;
  int error = 0;  // errno when the child could not be created or its exec failed
};

// The child always starts with no signal blocked and SIGPIPE and SIGXFSZ at their defaults,
// whatever the program has set for itself. Descriptors opened with O_CLOEXEC
// stay behind.
StartedChild start_child(const ChildCommand& command);

// Waits for the child, through interruptions: its wait status, or nothing
// when there is no such child.
std::optional<int> wait_child(pid_t pid);

}  // namespace quill
