// How the DOS shell is started. Its banner tells the user to type EXIT, as
// on DOS, where a Unix shell knows only exit. The shells whose start-up can
// be extended for one run without touching the user's own files get a
// start-up file of the run's own that reads the user's first and then makes
// EXIT mean exit: sh, dash and their kin through ENV, bash through
// --rcfile. Any other shell starts as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/child_process.hpp"

namespace quill {

enum class ShellFamily { posix, bash, other };

// The shell the user asks for: COMSPEC, as DOS names its command
// interpreter, else SHELL, else /bin/sh. An empty variable does not count.
std::string chosen_shell();

// Told by the name of the program (the last part of its path); a login
// shell's leading '-' does not count.
ShellFamily shell_family(std::string_view shell_path);

// The start-up file's text for a family (empty for other).
std::string exit_startup_text(ShellFamily family);

// The interactive shell at shell_path, with its start-up file written into
// the folder of temporary files while the object lives. When the file cannot
// be written the shell starts as it is: EXIT is a convenience, never a
// reason to refuse the shell.
class InteractiveShell {
 public:
  explicit InteractiveShell(std::string shell_path);
  ~InteractiveShell();
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  const ChildCommand& command() const { return command_; }
  // The start-up file, empty when there is none.
  const std::string& startup_file() const { return startup_file_; }

 private:
  void set_env_startup();

  ChildCommand command_;
  std::string startup_file_;
};

}  // namespace quill
