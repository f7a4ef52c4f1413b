// A command-line write that a signal asks to end: the built program, its
// standard input a pipe, gets each signal that asks for an end while its
// input is still open, and just after a large input ended. Whatever the
// moment, nothing sent is lost: either the rescue file holds exactly the
// bytes sent and the note is as it was, or the note has them and no rescue
// was written; the exit status is always 128 + the signal, and standard
// error names the rescue file or says that the text was stored.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::read_whole_file;
using testing::TempFolder;

struct Signal {
  int number;
  const char* name;
};

std::vector<Signal> asking_signals() {
  return {{SIGHUP, "SIGHUP"},   {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},
          {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGXCPU, "SIGXCPU"},
          {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
          {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},
          {SIGPWR, "SIGPWR"},   {SIGIO, "SIGIO"},     {SIGRTMIN + 2, "SIGRTMIN+2"}};
}

// The program in a home of its own under the test's folder.
class Program {
 public:
  explicit Program(const TempFolder& folder) : folder_(folder) {}

  struct Run {
    pid_t pid = -1;
    int input = -1;   // the pipe's writing end
    int output = -1;  // with output_pipe, the reading end of standard output's pipe
  };

  // Starts quillery with the arguments, standard input a pipe, standard
  // output (unless output_pipe) and error into files of the folder.
  Run start(const std::vector<std::string>& args, bool output_pipe = false) const {
    int ends[2], output[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
    if (output_pipe && ::pipe2(output, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      // The signals as a shell would give them: at their defaults, none held.
      for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::dup2(ends[0], 0);
      const int out = ::open(folder_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(folder_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(output_pipe ? output[1] : out, 1);
      ::dup2(err, 2);
      if (::chdir(folder_.path().c_str()) != 0) ::_exit(126);
      ::setenv("HOME", folder_.file("home").c_str(), 1);
      ::setenv("XDG_DATA_HOME", folder_.file("home/data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", folder_.file("home/config").c_str(), 1);
      ::setenv("TMPDIR", folder_.path().c_str(), 1);
      std::vector<std::string> all = {std::string(QUILLERY_BINARY_DIR) + "/quillery"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(ends[0]);
    if (output_pipe) ::close(output[1]);
    return {pid, ends[1], output[0]};
  }

  // The exit status, or -(the signal) when a signal ended it; -1000 when
  // it did not end within a minute (it is killed then).
  static int wait(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // A whole run with the given standard input: its status.
  int run(const std::vector<std::string>& args, const std::string& input) const {
    const Run started = start(args);
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < input.size()) {
        const ssize_t n = ::write(started.input, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
      }
      ::close(started.input);
    });
    const int status = wait(started.pid);
    writer.join();
    return status;
  }

  std::string err() const { return read_whole_file(folder_.file("err")); }
  std::string out() const { return read_whole_file(folder_.file("out")); }

  // The note's text as --print gives it; nothing when there is no such note.
  std::optional<std::string> note(const std::string& name) const {
    if (run({"--print", name}, "") != 0) return std::nullopt;
    return out();
  }

  // The rescue files anywhere in the test's folder.
  std::vector<std::string> rescues() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      const std::string leaf = entry.path().filename().string();
      if (leaf.starts_with("quillery-rescue-")) found.push_back(entry.path().string());
    }
    return found;
  }

 private:
  const TempFolder& folder_;
};

// The path the message names after "unsaved text kept in ", up to the ")".
std::string kept_path(const std::string& err) {
  const std::string lead = "unsaved text kept in ";
  const std::size_t at = err.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t start = at + lead.size();
  return err.substr(start, err.find_first_of(")\n", start) - start);
}

// Waits until the program has taken everything written into the pipe.
bool drained(int pipe_end) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    int waiting = 0;
    if (::ioctl(pipe_end, FIONREAD, &waiting) != 0) return false;
    if (waiting == 0) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A text of many lines, with accents, of about the size asked for.
std::string large_text(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (std::size_t line = 0; text.size() < size; ++line)
    text += "line " + std::to_string(line) + " of a long capture, caf\xc3\xa9 na\xc3\xafve\n";
  return text;
}

class WriteSignals : public ::testing::TestWithParam<Signal> {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(WriteSignals, InputStillOpenGoesToARescueFileWhole) {
  const Signal sig = GetParam();
  for (const std::string option : {"--import", "--append"}) {
    SCOPED_TRACE(option);
    TempFolder folder;
    const Program program(folder);
    ASSERT_EQ(program.run({"--import", "inbox"}, "first line\n"), 0) << program.err();
    const std::string name = option == "--import" ? "captured" : "inbox";
    const std::string sent = "important words before " + std::string(sig.name) + ", caf\xc3\xa9\n";

    const Program::Run run = program.start({option, name});
    ASSERT_EQ(::write(run.input, sent.data(), sent.size()), ssize_t(sent.size()));
    ASSERT_TRUE(drained(run.input));
    ::kill(run.pid, sig.number);
    const int status = Program::wait(run.pid);
    ::close(run.input);

    EXPECT_EQ(status, 128 + sig.number) << program.err();
    const std::string err = program.err();
    EXPECT_NE(
        err.find("quillery: ended by " + std::string(sig.name) + " while reading standard input (" +
                 std::to_string(sent.size()) + " bytes read); nothing was stored"),
        std::string::npos)
        << err;
    const std::string path = kept_path(err);
    ASSERT_FALSE(path.empty()) << err;
    EXPECT_EQ(read_whole_file(path), sent);
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "runo") << path;
    EXPECT_EQ(program.note("inbox"), "first line\n");
    EXPECT_EQ(program.note("captured"), std::nullopt);
  }
}

TEST_P(WriteSignals, JustAfterALargeInputEndedNothingIsLost) {
  const Signal sig = GetParam();
  const std::string sent = large_text(std::size_t(40) << 20);
  for (const std::string option : {"--import", "--append"}) {
    SCOPED_TRACE(option);
    TempFolder folder;
    const Program program(folder);
    ASSERT_EQ(program.run({"--import", "inbox"}, "first line\n"), 0) << program.err();
    const std::string name = option == "--import" ? "captured" : "inbox";
    const std::string before = option == "--import" ? "" : "first line\n";

    const Program::Run run = program.start({option, name});
    std::size_t done = 0;
    while (done < sent.size()) {
      const ssize_t n = ::write(run.input, sent.data() + done, sent.size() - done);
      ASSERT_GT(n, 0);
      done += std::size_t(n);
    }
    ::close(run.input);
    ::kill(run.pid, sig.number);
    const int status = Program::wait(run.pid);

    EXPECT_EQ(status, 128 + sig.number) << program.err();
    const std::string err = program.err();
    const std::string path = kept_path(err);
    if (path.empty()) {
      // The signal came once the write was under way: it finished.
      EXPECT_NE(err.find("quillery: ended by " + std::string(sig.name) +
                         " once the text was stored in the note \"" + name + "\""),
                std::string::npos)
          << err;
      EXPECT_EQ(program.rescues(), std::vector<std::string>{});
      EXPECT_TRUE(program.note(name) == before + sent) << "the note does not hold what was sent";
    } else {
      EXPECT_NE(err.find("quillery: ended by " + std::string(sig.name)), std::string::npos) << err;
      EXPECT_NE(err.find("nothing was stored"), std::string::npos) << err;
      EXPECT_TRUE(read_whole_file(path) == sent) << "the rescue file is not what was sent";
      if (option == "--import")
        EXPECT_EQ(program.note(name), std::nullopt);
      else
        EXPECT_EQ(program.note(name), before);
    }
  }
}

std::string signal_case_name(const ::testing::TestParamInfo<Signal>& info) {
  std::string name = info.param.name + 3;
  for (char& c : name)
    if (c == '+') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachSignalThatAsksForAnEnd, WriteSignals,
                         ::testing::ValuesIn(asking_signals()), signal_case_name);

// A reading option is not held: a signal ends it at once, as it always did,
// here while --print waits for its reader to take more.
TEST(WriteSignalsOnReads, AReadingOptionEndsOnTheSignalAsBefore) {
  std::signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  const Program program(folder);
  ASSERT_EQ(program.run({"--import", "big"}, large_text(1 << 20)), 0) << program.err();
  const Program::Run run = program.start({"--print", "big"}, /*output_pipe=*/true);
  ::close(run.input);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int waiting = 0; waiting < 4096 && std::chrono::steady_clock::now() < end;)
    ASSERT_EQ(::ioctl(run.output, FIONREAD, &waiting), 0);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(Program::wait(run.pid), -SIGTERM);
  ::close(run.output);
}

}  // namespace
}  // namespace quill
