// A disk that fills up while notes are saved: the program ends with its
// error, and the store keeps every note saved before, whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "note_store.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

TEST(FullDisk, SavingStopsWithAnErrorAndLosesNothingSavedBefore) {
  testing::TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    add_note(store, "before", "saved before the disk filled");
  }
  const auto size = std::filesystem::file_size(path);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Files may grow only a little more: writes past that fail as on a
    // full disk (with EFBIG instead of a signal).
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{size + 40000, size + 40000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      for (int n = 0; n < 1000; ++n) {
        const std::string name = "note " + std::to_string(n);
        add_note(store, name, std::string(5000, char('a' + n % 26)));
        const std::string line = name + "\n";
        if (::write(pipe_fds[1], line.data(), line.size()) < 0) ::_exit(1);
      }
    } catch (const PlatformError& e) {
      code = e.code();
    }
    ::_exit(code - 1000);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::string reported;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    reported.append(buffer, std::size_t(got));
  ::close(pipe_fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = 1000 + WEXITSTATUS(status);
  EXPECT_TRUE(code == error::disk_full || code == error::io_error) << code;

  RecordDatabase db;
  NoteStore store{db, open_note_store(db, path)};
  EXPECT_TRUE(db.check_index_invariant(name_index));
  std::vector<std::string> expected = {"before"};
  std::istringstream lines(reported);
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  EXPECT_GT(expected.size(), 2u);  // some notes fitted before the limit
  std::vector<std::string> names = collect_note_names(store);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : names) {
    const std::string text = read_note_text(store, *find_note(store, name));
    if (name == "before")
      EXPECT_EQ(text, "saved before the disk filled");
    else
      EXPECT_EQ(text.size(), 5000u) << name;
  }
}

}  // namespace
}  // namespace quill
