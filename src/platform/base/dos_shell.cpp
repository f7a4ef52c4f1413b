#include "platform/base/dos_shell.hpp"

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace quill {

namespace {

// The user's own ENV, kept aside for the start-up file to read.
constexpr const char* user_env_variable = "QUILLERY_USER_ENV";

// An EXIT of the user's own (a command, function or alias) is left alone.
constexpr std::string_view define_exit = "command -v EXIT >/dev/null 2>&1 || alias EXIT=exit\n";

// ENV is read by interactive POSIX shells, after parameter expansion. The
// user's own value is put back for the shells started from this one, and
// the file it names read first.
constexpr std::string_view posix_startup =
    "# Start-up of Quillery's DOS shell: the user's own ENV file first.\n"
    "if [ -n \"${QUILLERY_USER_ENV+set}\" ]; then\n"
    "  ENV=$QUILLERY_USER_ENV\n"
    "  unset QUILLERY_USER_ENV\n"
    "  eval \"quillery_user_env=\\\"$ENV\\\"\"\n"
    "  if [ -r \"$quillery_user_env\" ]; then . \"$quillery_user_env\"; fi\n"
    "  unset quillery_user_env\n"
    "else\n"
    "  unset ENV\n"
    "fi\n";

// --rcfile takes the place of ~/.bashrc only (the system-wide file is read
// as always), so the user's own is read here.
constexpr std::string_view bash_startup =
    "# Start-up of Quillery's DOS shell: the user's own ~/.bashrc first.\n"
    "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n";

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A new file of the owner's only, holding text; its path, or "" on failure.
std::string write_temporary_file(std::string_view text) {
  std::string path = temporary_folder() + "/quillery-shell-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return "";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += std::size_t(n);
  }
  const bool closed = ::close(fd) == 0;
  if (written != text.size() || !closed) {
    ::unlink(path.c_str());
    return "";
  }
  return path;
}

}  // namespace

std::string chosen_shell() {
  for (const char* name : {"COMSPEC", "SHELL"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  return "/bin/sh";
}

ShellFamily shell_family(std::string_view shell_path) {
  std::string_view name = shell_path.substr(shell_path.rfind('/') + 1);
  if (name.starts_with('-')) name.remove_prefix(1);
  if (name == "bash") return ShellFamily::bash;
  for (const std::string_view posix : {"sh", "dash", "ash", "ksh", "mksh", "pdksh", "posh"})
    if (name == posix) return ShellFamily::posix;
  return ShellFamily::other;
}

std::string exit_startup_text(ShellFamily family) {
  switch (family) {
    case ShellFamily::posix: return std::string(posix_startup) + std::string(define_exit);
    case ShellFamily::bash: return std::string(bash_startup) + std::string(define_exit);
    case ShellFamily::other: break;
  }
  return "";
}

InteractiveShell::InteractiveShell(std::string shell_path) {
  command_.argv = {shell_path};
  command_.search_path = false;  // the shell is named by its path
  const ShellFamily family = shell_family(shell_path);
  if (family == ShellFamily::other) return;
  startup_file_ = write_temporary_file(exit_startup_text(family));
  if (!startup_file_.empty()) {
    if (family == ShellFamily::bash)
      command_.argv.insert(command_.argv.end(), {"--rcfile", startup_file_});  // before -i
    else
      set_env_startup();
  }
  // Interactive even when our standard error is not the terminal (the shell
  // would otherwise take itself for a script reader and skip its start-up).
  command_.argv.push_back("-i");
}

void InteractiveShell::set_env_startup() {
  if (const char* user_env = std::getenv("ENV"); user_env != nullptr)
    command_.environment_changes.push_back(std::string(user_env_variable) + "=" + user_env);
  else
    command_.environment_changes.push_back(user_env_variable);  // none: none is read
  command_.environment_changes.push_back("ENV=" + startup_file_);
}

InteractiveShell::~InteractiveShell() {
  if (!startup_file_.empty()) ::unlink(startup_file_.c_str());
}

}  // namespace quill
