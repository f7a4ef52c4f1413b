// Running the git program in one work tree: arguments as a vector (never
// through a shell), standard input from memory, standard output and error
// kept in memory, the user's own environment and configuration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct GitResult {
  // The exit status; 128 + the signal when git was killed, 127 when it
  // could not be started at all.
  int status = 0;
  std::string out;
  std::string err;
  bool ok() const { return status == 0; }
};

class GitCommand {
 public:
  // folder: where git runs (the work tree). settings: "-c NAME=VALUE"
  // pairs put before every command (e.g. an identity).
  explicit GitCommand(std::string folder, std::vector<std::string> settings = {});

  // How a command stands to a signal that ends the program: a local step
  // (a commit, the work tree's update) runs on to its end, so that it
  // never leaves git's lock files behind; a step that talks to a remote
  // ends with the program.
  enum class Reach { local, remote };

  // environment: "NAME=VALUE" entries for this command alone (e.g. an
  // index file of its own).
  GitResult run(const std::vector<std::string>& args, std::string_view input = {},
                Reach reach = Reach::local, const std::vector<std::string>& environment = {}) const;

  const std::string& folder() const { return folder_; }
  void add_setting(std::string name_value);

 private:
  std::string folder_;
  std::vector<std::string> settings_;
};

// Why git failed, for a message of ours: its first "fatal: " or "error: "
// line without that word, else its first line, else the status.
std::string git_reason(const GitResult& result);

}  // namespace quill
