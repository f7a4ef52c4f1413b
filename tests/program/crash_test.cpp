// Killing the program at any moment loses no saved note and leaves no half
// note: a child process adds, replaces and removes notes in a loop and is
// killed with SIGKILL at random moments; after each kill the store is opened
// again and compared with what the child said it had done.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "note_store.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

// A note's text names its note and version and says how long it is, so a
// text cut short or belonging to another note shows.
std::string note_text(const std::string& name, int version, std::size_t length) {
  std::string text = name + " v" + std::to_string(version) + " " + std::to_string(length) + ":";
  for (std::size_t k = 0; k < length; ++k) text += char('a' + (k * 31 + std::size_t(version)) % 26);
  return text + "#end";
}

// The version a well-formed text of the note holds; nothing for a damaged one.
std::optional<int> version_in(const std::string& name, const std::string& text) {
  std::istringstream in(text);
  std::string found_name, version_word, length_word;
  in >> found_name >> version_word >> length_word;
  if (found_name != name || version_word.size() < 2 || version_word[0] != 'v') return std::nullopt;
  const int version = std::stoi(version_word.substr(1));
  const std::size_t length = std::stoul(length_word);
  return text == note_text(name, version, length) ? std::optional<int>(version) : std::nullopt;
}

// What the child does, reported on fd: a line "do NAME VERSION" before each
// change and "done" once it has returned, so flushed; version -1 removes.
[[noreturn]] void run_child(const std::string& path, int generation, int fd, unsigned seed) {
  const auto report = [fd](const std::string& line) {
    const std::string out = line + "\n";
    if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) ::_exit(4);
  };
  try {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    std::mt19937 random(seed);
    std::vector<std::pair<std::string, int>> mine;  // live notes of this child
    for (int n = 0;; ++n) {
      const std::size_t length = random() % 6000;
      const unsigned action = random() % 8;
      if (action < 5 || mine.size() < 3) {
        const std::string name = "g" + std::to_string(generation) + "-" + std::to_string(n);
        report("do " + name + " 0");
        add_note(store, name, note_text(name, 0, length));
        mine.emplace_back(name, 0);
      } else if (action < 7) {
        auto& [name, version] = mine[random() % mine.size()];
        report("do " + name + " " + std::to_string(version + 1));
        replace_note_text(store, *find_note(store, name), note_text(name, version + 1, length));
        ++version;
      } else {
        const std::size_t which = random() % mine.size();
        report("do " + mine[which].first + " -1");
        if (!remove_note(store, mine[which].first)) ::_exit(5);
        mine.erase(mine.begin() + long(which));
      }
      report("done");
    }
  } catch (...) {
    ::_exit(3);
  }
}

struct Change {
  std::string name;
  int version;  // -1: removed
};

std::vector<std::string> read_lines(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    all.append(buffer, std::size_t(got));
  std::vector<std::string> lines;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CrashTest, KilledAtRandomMomentsLosesNoSavedNoteAndLeavesNoHalfNote) {
  testing::TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  std::map<std::string, int> saved;  // name -> version of every note that must be there
  std::mt19937 random(20261222);
  int unfinished_seen = 0;
  for (int generation = 0; generation < 40; ++generation) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const unsigned seed = unsigned(random());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      run_child(path, generation, pipe_fds[1], seed);
    }
    ::close(pipe_fds[1]);
    // The first kills come early, while the store is being created.
    const int delay_us = generation < 3 ? int(random() % 3000) : int(random() % 30000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status))
        << "the child stopped by itself with status " << WEXITSTATUS(status);
    const std::vector<std::string> lines = read_lines(pipe_fds[0]);
    ::close(pipe_fds[0]);

    // Every change whose "done" came is in the store; the one change after
    // the last "done", if any, may or may not be.
    std::optional<Change> unfinished;
    for (const std::string& line : lines) {
      if (line == "done") {
        ASSERT_TRUE(unfinished);
        if (unfinished->version < 0)
          saved.erase(unfinished->name);
        else
          saved[unfinished->name] = unfinished->version;
        unfinished.reset();
        continue;
      }
      std::istringstream in(line);
      std::string word;
      Change change;
      in >> word >> change.name >> change.version;
      ASSERT_EQ(word, "do") << line;
      unfinished = change;
    }

    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    ASSERT_TRUE(db.check_index_invariant(name_index)) << "generation " << generation;
    std::map<std::string, int> found;
    for (IndexWalk walk = walk_index(store); auto entry = walk.next();) {
      const auto version = version_in(entry->first, read_note_text(store, entry->second));
      ASSERT_TRUE(version) << "half or wrong note " << entry->first;
      found[entry->first] = *version;
    }
    if (unfinished) {
      const auto there = found.find(unfinished->name);
      const bool done = unfinished->version < 0
                            ? there == found.end()
                            : there != found.end() && there->second == unfinished->version;
      if (done) {
        ++unfinished_seen;
        if (unfinished->version < 0)
          saved.erase(unfinished->name);
        else
          saved[unfinished->name] = unfinished->version;
      }
    }
    ASSERT_EQ(found, saved) << "generation " << generation;
    close_note_store(store);
  }
  EXPECT_GT(saved.size(), 0u);
  // How often a kill fell between a flush and its report; printed, not checked.
  std::cout << "changes flushed but not reported: " << unfinished_seen << "\n";
}

}  // namespace
}  // namespace quill
