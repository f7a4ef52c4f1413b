/*
 * Runs git as a child process whose standard input, output and error are three in-memory files.
 * The input is written in full before git starts, and the output is read only after it has ended,
 * so neither side waits on a full pipe. A git that cannot start or fails comes back as a status in
 * GitResult, while a failure of the memory files themselves is raised through fatal_error. The
 * captured error text is what git_reason later boils down to one line.
 */
#include "platform/base/git_command.hpp"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/child_process.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"

namespace quill {

namespace {

// A file in memory, gone with its descriptor.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("quillery-git", MFD_CLOEXEC)) {
    // A throw here leaves the object unconstructed, so the destructor never closes -1.
    if (fd_ < 0) fatal_error(error::io_error, std::string("memfd_create: ") + std::strerror(errno));
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }

  void fill(std::string_view bytes) {
    if (const int failure = write_all(fd_, bytes); failure != 0) fail_write("git's input", failure);
    // A descriptor handed to a child shares its offset with this one: left at the end, git would
    // read an empty input.
    rewind();
  }
  std::string contents() {
    std::string bytes;
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    // Empty and unmeasurable files both give "".
    if (size <= 0) return bytes;
    bytes.resize(std::size_t(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      // Reads by position, as the seek above left the offset at the end.
      const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  void rewind() { ::lseek(fd_, 0, SEEK_SET); }
  int fd_;
};

}  // namespace

GitCommand::GitCommand(std::string folder, std::vector<std::string> settings)
    : folder_(std::move(folder)), settings_(std::move(settings)) {}

void GitCommand::add_setting(std::string name_value) { settings_.push_back(std::move(name_value)); }

GitResult GitCommand::run(const std::vector<std::string>& args, std::string_view input,
                          Reach reach, const std::vector<std::string>& environment) const {
  MemoryFile in, out, err;
  in.fill(input);
  ChildCommand command;
  command.argv = {"git"};
  // git takes -c only ahead of the subcommand: setting "user.name=A" with args {"commit"} gives
  // git -c user.name=A commit.
  for (const std::string& setting : settings_) {
    command.argv.push_back("-c");
    command.argv.push_back(setting);
  }
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.input_fd = in.fd();
  command.output_fd = out.fd();
  command.error_fd = err.fd();
  command.folder = folder_;
  // Ctrl-C goes to the terminal's foreground process group, so a local step in a group of its own
  // is not hit.
  command.own_process_group = reach == Reach::local;
  // Never a question on the terminal, never a pager or an editor: the sync
  // runs from cron as well as from a shell.
  command.environment_changes = {"GIT_TERMINAL_PROMPT=0", "GIT_PAGER=cat", "GIT_EDITOR=true",
                                 "GIT_MERGE_AUTOEDIT=no", "LC_ALL=C"};
  command.environment_changes.insert(command.environment_changes.end(), environment.begin(),
                                     environment.end());
  GitResult result;
  const StartedChild child = start_child(command);
  if (child.pid < 0) {
    result.status = 127;
    result.err = std::string("git could not be started: ") + std::strerror(child.error);
    return result;
  }
  // Exit 1 stays 1, and death by SIGKILL (9) becomes 137.
  const std::optional<int> status = wait_child(child.pid);
  if (!status) result.status = 127;
  else if (WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
  else if (WIFSIGNALED(*status)) result.status = 128 + WTERMSIG(*status);
  else result.status = 127;
  result.out = out.contents();
  result.err = err.contents();
  return result;
}

std::string git_reason(const GitResult& result) {
  // git's first "fatal:" or "error:" line says what went wrong; the lines
  // after it are advice.
  std::string_view first;
  for (std::size_t at = 0; at < result.err.size();) {
    std::size_t end = result.err.find('\n', at);
    if (end == std::string::npos) end = result.err.size();
    std::string_view line(result.err.data() + at, end - at);
    // May step one past the end when the last line has no newline; the loop test then stops.
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    // run sets LC_ALL=C, so these words are not translated. "warning: x\nfatal: bad ref\n" gives
    // "bad ref".
    for (std::string_view prefix : {"fatal: ", "error: "})
      if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
    if (first.empty()) first = line;
  }
  if (first.empty()) return "git ended with status " + std::to_string(result.status);
  return std::string(first);
}

}  // namespace quill
