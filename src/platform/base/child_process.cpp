/*
 * Turns a ChildCommand into the attributes, file actions, argument list and environment that
 * posix_spawn takes, and starts the child with them. Failure comes back as an error number in
 * StartedChild, with pid -1. A child that did start has to be collected with wait_child, or it
 * stays behind as a zombie once it ends.
 */
#include "platform/base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/base/input_wait.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quill {

namespace {

// posix_spawn's attribute and file-action objects, released however the
// start ends.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would destroy the same two objects a second time.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The name part of "NAME=VALUE", or all of a bare "NAME".
std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Our environment with the changes made: entries of the names changed go,
// and those with a value come in at the end.
std::vector<std::string> changed_environment(const std::vector<std::string>& changes) {
  // With LANG=de, PAGER=less and HOME=/x in our environment, the changes "LANG=C" and "PAGER" give
  // HOME=/x, LANG=C. Whole names are compared, so LANGUAGE would stay.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool changed = false;
    for (const auto& change : changes)
      if (variable_name(change) == variable_name(entry)) changed = true;
    if (!changed) entries.emplace_back(entry);
  }
  for (const auto& change : changes)
    if (change.find('=') != std::string::npos) entries.push_back(change);
  return entries;
}

}  // namespace

StartedChild start_child(const ChildCommand& command) {
  // Without this, argv[0] below would be a null program name.
  if (command.argv.empty()) return {-1, EINVAL};
  // The child may run for as long as the user likes.
  before_waiting_for_input();
  SpawnSetup setup;

  // A blocked signal stays blocked across exec, so the child is given an empty mask.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t to_default;
  if (command.reset_all_signals) {
    sigfillset(&to_default);
  } else {
    // Ignored signals stay ignored across exec, unlike handled ones, which return to their default
    // by themselves.
    sigemptyset(&to_default);
    sigaddset(&to_default, SIGPIPE);
    sigaddset(&to_default, SIGXFSZ);  // ignored by the program, not by the command
  }
  posix_spawnattr_setsigdefault(&setup.attr, &to_default);
  // Each attribute counts only when its flag is set. For the process group, 0 means a new group
  // numbered as the child's pid.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (command.own_process_group) {
    posix_spawnattr_setpgroup(&setup.attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attr, flags);

  // The child carries these actions out in the order they are added. The null device comes before
  // output_fd and error_fd, so with discard_output and an error_fd only standard output is
  // discarded.
  if (command.input_fd >= 0)
    posix_spawn_file_actions_adddup2(&setup.actions, command.input_fd, STDIN_FILENO);
  if (command.discard_output) {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (command.output_fd >= 0)
    posix_spawn_file_actions_adddup2(&setup.actions, command.output_fd, STDOUT_FILENO);
  if (command.error_fd >= 0)
    posix_spawn_file_actions_adddup2(&setup.actions, command.error_fd, STDERR_FILENO);
  // The folder changes before the program is executed, so a relative program path with a slash is
  // looked up from there.
  if (!command.folder.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.folder.c_str());

  std::vector<char*> argv;
  for (const auto& arg : command.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  std::vector<char*> envp;
  char** child_environ = environ;
  if (!command.environment_changes.empty()) {
    // The list is complete before pointers into it are taken, since growing it could move the
    // strings. It is declared outside this block to live until the start.
    environment = changed_environment(command.environment_changes);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    child_environ = envp.data();
  }

  pid_t pid = -1;
  const auto start = command.search_path ? posix_spawnp : posix_spawn;
  // The error is the return value, not errno.
  const int error = start(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), child_environ);
  if (error != 0) return {-1, error};
  return {pid, 0};
}

std::optional<int> wait_child(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  // A failure other than an interruption, such as a child already waited for. Otherwise the raw
  // status is returned, to be read with WIFEXITED and WEXITSTATUS: on Linux, exit code 3 arrives
  // as 768.
  if (done < 0) return std::nullopt;
  return status;
}

}  // namespace quill
