// The DOS shell learns EXIT: each installed shell of the families that can
// be taught it is run interactively on scripted input.
#include "platform/base/dos_shell.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

TEST(DosShell, FamilyByProgramName) {
  struct Case {
    const char* path;
    ShellFamily family;
  };
  for (const auto& [path, family] :
       {Case{"/bin/sh", ShellFamily::posix}, Case{"/usr/bin/dash", ShellFamily::posix},
        Case{"ksh", ShellFamily::posix}, Case{"/bin/bash", ShellFamily::bash},
        Case{"-bash", ShellFamily::bash}, Case{"/usr/bin/zsh", ShellFamily::other},
        Case{"/usr/bin/fish", ShellFamily::other}, Case{"/opt/bashful", ShellFamily::other},
        Case{"/opt/sh/tool", ShellFamily::other}})
    EXPECT_EQ(shell_family(path), family) << path;
}

TEST(DosShell, ChosenShell) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* chosen;
  };
  for (const auto& c : {Case{"/bin/dash", "/bin/bash", "/bin/dash"},
                        Case{nullptr, "/bin/bash", "/bin/bash"}, Case{"", "/bin/zsh", "/bin/zsh"},
                        Case{"", "", "/bin/sh"}, Case{nullptr, nullptr, "/bin/sh"}}) {
    const ScopedEnv comspec("COMSPEC", c.comspec);
    const ScopedEnv shell("SHELL", c.shell);
    EXPECT_EQ(chosen_shell(), c.chosen)
        << (c.comspec ? c.comspec : "-") << " " << (c.shell ? c.shell : "-");
  }
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class DosShellRun : public ::testing::Test {
 protected:
  DosShellRun() {
    // The user's own start-up files, which must be read and left as they are.
    write_file(home_ / ".bashrc", "user_rc=bashrc\n");
    write_file(home_ / ".shrc", "user_env=shrc\n");
  }

  // Runs the shell at path on the lines as its keyboard (it is interactive
  // all the same); its exit status,
  // nothing when it did not exit by itself.
  std::optional<int> run(const char* shell, const std::string& lines) {
    const fs::path input = home_ / "input";
    write_file(input, lines);
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::optional<int> result;
    {
      InteractiveShell interactive(shell);
      startup_file_ = interactive.startup_file();
      ChildCommand command = interactive.command();
      command.input_fd = fd;
      command.discard_output = true;  // prompts
      command.environment_changes.push_back("HOME=" + home_.string());
      const StartedChild child = start_child(command);
      EXPECT_EQ(child.error, 0) << shell;
      if (child.error == 0) {
        const auto status = wait_child(child.pid);
        if (status && WIFEXITED(*status)) result = WEXITSTATUS(*status);
      }
    }
    ::close(fd);
    return result;
  }

  // What the shell wrote into the file `out`, without the line end.
  std::string out() {
    std::string text = file_text(home_ / "out");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  testing::TempFolder home_folder_;
  fs::path home_ = home_folder_.path();
  std::string startup_file_;
};

// The shells to try: those installed of sh, dash and bash.
std::vector<const char*> installed_shells() {
  std::vector<const char*> shells;
  for (const char* shell : {"/bin/sh", "/bin/dash", "/usr/bin/dash", "/bin/bash", "/usr/bin/bash"})
    if (::access(shell, X_OK) == 0) shells.push_back(shell);
  return shells;
}

const std::string user_files_line =
    "echo \"${user_rc-} ${user_env-} ${ENV-none}\" >\"$HOME/out\"\n";

TEST_F(DosShellRun, ExitInCapitalsEndsTheShellWithItsStatus) {
  ASSERT_FALSE(installed_shells().empty());
  for (const char* shell : installed_shells()) {
    SCOPED_TRACE(shell);
    const ScopedEnv env("ENV", nullptr);
    EXPECT_EQ(run(shell, "echo before >\"$HOME/out\"\nEXIT 7\necho after >\"$HOME/out\"\n"), 7);
    EXPECT_EQ(out(), "before");
    EXPECT_EQ(run(shell, "EXIT\n"), 0);
    // exit and the end of input as before.
    EXPECT_EQ(run(shell, "exit 5\n"), 5);
    EXPECT_EQ(run(shell, "echo eof >\"$HOME/out\"\n"), 0);
    EXPECT_EQ(out(), "eof");
    // The start-up file goes with the shell.
    ASSERT_FALSE(startup_file_.empty());
    EXPECT_FALSE(fs::exists(startup_file_));
  }
}

TEST_F(DosShellRun, TheUsersOwnStartUpFilesAreReadAndLeftAsTheyAre) {
  for (const char* shell : installed_shells()) {
    SCOPED_TRACE(shell);
    // ENV as users write it, expanded by the shell.
    const ScopedEnv env("ENV", "$HOME/.shrc");
    EXPECT_EQ(run(shell, user_files_line + "EXIT\n"), 0);
    if (shell_family(shell) == ShellFamily::bash)
      EXPECT_EQ(out(), "bashrc  $HOME/.shrc");  // bash reads ~/.bashrc, not ENV
    else
      EXPECT_EQ(out(), " shrc $HOME/.shrc");  // ENV as the user had it, for shells started here
  }
  EXPECT_EQ(file_text(home_ / ".bashrc"), "user_rc=bashrc\n");
  EXPECT_EQ(file_text(home_ / ".shrc"), "user_env=shrc\n");
}

TEST_F(DosShellRun, WithoutAUserEnvNoneIsLeftBehind) {
  for (const char* shell : installed_shells()) {
    if (shell_family(shell) != ShellFamily::posix) continue;
    SCOPED_TRACE(shell);
    const ScopedEnv env("ENV", nullptr);
    const ScopedEnv kept("QUILLERY_USER_ENV", "/no/such/file");  // stray, from elsewhere
    EXPECT_EQ(run(shell, user_files_line + "EXIT\n"), 0);
    EXPECT_EQ(out(), "  none");
  }
}

TEST_F(DosShellRun, AnExitOfTheUsersOwnIsKept) {
  write_file(home_ / ".bashrc", "EXIT() { echo mine >\"$HOME/out\"; exit 3; }\n");
  write_file(home_ / ".shrc", "EXIT() { echo mine >\"$HOME/out\"; exit 3; }\n");
  for (const char* shell : installed_shells()) {
    SCOPED_TRACE(shell);
    const ScopedEnv env("ENV", (home_ / ".shrc").c_str());
    EXPECT_EQ(run(shell, "EXIT\n"), 3);
    EXPECT_EQ(out(), "mine");
  }
}

TEST(DosShell, AnotherShellStartsAsItIs) {
  const InteractiveShell zsh("/usr/bin/zsh");
  EXPECT_EQ(zsh.command().argv, std::vector<std::string>{"/usr/bin/zsh"});
  EXPECT_TRUE(zsh.command().environment_changes.empty());
  EXPECT_TRUE(zsh.startup_file().empty());
}

}  // namespace
}  // namespace quill
