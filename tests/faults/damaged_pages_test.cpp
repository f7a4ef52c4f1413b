// A store with one inner page overwritten, for each kind of page the
// program reads: the table and index pages of every table, inner and leaf,
// the overflow pages of a long text, and the free list (the store and its
// pages: support/damaged_store.hpp). SQLite may or may
// not notice such damage while reading, but the file must never be written
// into: the first change of a run finds the damage first and ends with
// "not a valid database", and the file stays byte for byte as it was.
// Each run happens in a child that an alarm ends if it hangs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/open_files.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/storage/sound_mark.hpp"
#include "support/child_process.hpp"
#include "support/damaged_store.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::run_in_child;
using testing::TempFolder;

std::string read_bytes(const std::string& path) { return testing::read_file_bytes(path); }
void write_bytes(const std::string& path, const std::string& bytes) {
  testing::write_file_bytes(path, bytes);
}
std::string note_name(int i) { return testing::damage_note_name(i); }
using testing::garbage;
using testing::page_kinds;
using testing::PageKind;

class DamagedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_damage_store(clean);
    kinds = page_kinds(clean);
    if (kinds.empty()) GTEST_SKIP() << "this SQLite has no page statistics (dbstat)";
  }

  // The clean store with one page overwritten, at the path the runs use.
  std::string damage(std::int64_t page) {
    const std::string bytes = testing::with_page_damaged(read_bytes(clean), page);
    write_bytes(damaged, bytes);
    return bytes;
  }

  // Damages each kind of page in turn and runs the work over the damaged
  // store in a child: the work must end in an error that `accepts`, and
  // the file must be left as the damage left it.
  void expect_never_written(const std::function<void(const std::string&)>& work,
                            const std::function<bool(int)>& accepts) {
    for (const PageKind& kind : kinds) {
      SCOPED_TRACE(kind.what + ", page " + std::to_string(kind.page));
      const std::string before = damage(kind.page);
      const auto outcome = run_in_child([&] {
        ::alarm(20);
        work(damaged);
      });
      EXPECT_FALSE(outcome.finished);
      EXPECT_TRUE(accepts(outcome.error_code)) << outcome.error_code;
      EXPECT_EQ(read_bytes(damaged), before) << "the damaged file was written";
      std::filesystem::remove(damaged + "-journal");
    }
  }

  TempFolder folder;
  const std::string clean = folder.file("clean.dat");
  const std::string damaged = folder.file("ql1.dat");
  std::vector<PageKind> kinds;
};

TEST_F(DamagedPageTest, EveryKindOfPageIsThere) {
  std::string all;
  for (const PageKind& kind : kinds) all += kind.what + "; ";
  for (const char* expected :
       {"records internal", "records leaf", "records overflow", "records_in_chain_order internal",
        "records_in_chain_order leaf", "entries_in_key_order internal", "entries_in_key_order leaf",
        "chains leaf", "indexes leaf", "free list trunk"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << " missing from " << all;
}

TEST_F(DamagedPageTest, FirstSaveOfARunRefusesTheDamagedFile) {
  expect_never_written(
      [](const std::string& path) {
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, path)};
        add_note(store, "fresh", "a new note");
      },
      [](int code) { return code == error::not_a_database; });
}

TEST_F(DamagedPageTest, ReadingThenSavingNeverWritesIntoTheDamagedFile) {
  expect_never_written(
      [](const std::string& path) {
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, path)};
        (void)collect_note_names(store);
        if (auto records = db.list_chain_records(text_chain))
          while (records->next()) {
          }
        const auto ref = find_note(store, note_name(1234));
        const std::string text = ref ? read_note_text(store, *ref) : std::string();
        if (ref) replace_note_text(store, *ref, text + " edited");
        remove_note(store, note_name(7));
      },
      // Damage met while reading may also show as a reference to nothing.
      [](int code) { return code == error::not_a_database || code == error::damaged_reference; });
}

// The screens start the check of every page beside the user's work. The
// first save waits for what it finds, wherever it has got to: held back
// from reading when the save comes, finished before it, or started the
// moment before it. A plain user may not give the check's idle thread its
// ordinary priority back for the wait: the save then checks on its own.
TEST_F(DamagedPageTest, TheCheckBesideTheUserFindsTheDamageBeforeTheFirstSave) {
  enum class Moment { held_back, finished, just_started };
  for (const bool plain_user : {false, true})
    for (const Moment moment : {Moment::held_back, Moment::finished, Moment::just_started}) {
      SCOPED_TRACE(std::string(plain_user ? "plain user, " : "") +
                   (moment == Moment::held_back  ? "held back"
                    : moment == Moment::finished ? "finished"
                                                 : "just started"));
      expect_never_written(
          [&, moment](const std::string& path) {
            if (plain_user) testing::become_plain_user(folder.path());
            RecordDatabase db;
            NoteStore store{db, open_note_store(db, path)};
            if (moment == Moment::held_back) db.hold_damage_check(true);
            db.start_damage_check();
            if (moment == Moment::held_back && !db.damage_check_under_way()) std::_Exit(3);
            if (moment == Moment::finished)
              while (db.damage_check_under_way()) ::usleep(1000);
            add_note(store, "fresh", "a new note");
          },
          [](int code) { return code == error::not_a_database; });
    }
}

// The same check on a sound store: the first save goes through once it is
// done, and the store is marked sound at the close; a run that only read
// leaves the folder as it found it, also once the check has finished. A
// store closed while the check reads (QUIT at the main menu) is left
// exactly as it was, with no mark, the check stopped.
TEST_F(DamagedPageTest, TheCheckBesideTheUserLetsASoundStoreBeSavedAndStopsAtTheClose) {
  std::filesystem::copy_file(clean, damaged, std::filesystem::copy_options::overwrite_existing);
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, damaged)};
    db.start_damage_check();
    add_note(store, "fresh", "a new note");
    close_note_store(store);
  }
  EXPECT_TRUE(has_sound_mark(damaged));
  std::filesystem::remove(sound_mark_path(damaged));
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, damaged)};
    db.start_damage_check();
    while (db.damage_check_under_way()) ::usleep(1000);
    close_note_store(store);
  }
  EXPECT_FALSE(std::filesystem::exists(sound_mark_path(damaged)));
  // Closed while it reads, on a sound store and on a damaged one.
  for (const bool damage_it : {false, true}) {
    SCOPED_TRACE(damage_it ? "damaged" : "sound");
    if (damage_it)
      write_bytes(damaged, testing::with_page_damaged(read_bytes(damaged), kinds[0].page));
    const std::string before = read_bytes(damaged);
    const auto outcome = run_in_child([&] {
      ::alarm(20);
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, damaged)};
      db.hold_damage_check(true);
      db.start_damage_check();
      if (!db.damage_check_under_way()) std::_Exit(3);
      close_note_store(store);
    });
    EXPECT_TRUE(outcome.finished) << outcome.error_code;
    EXPECT_TRUE(read_bytes(damaged) == before) << "the store was written";
    EXPECT_FALSE(std::filesystem::exists(damaged + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(sound_mark_path(damaged)));
  }
}

// A store that the last run closed sound carries a mark that spares the
// next run's first save its check of every page. Damage made after that
// close, in any way a program can make it, is still found before anything
// is written: in place at once (within the same tick of the file system's
// clock), in place with the file's time set back, through the file's name
// as a copy would write it, and by a damaged copy renamed over it.
TEST_F(DamagedPageTest, DamageAfterTheMarkIsStillFoundBeforeTheFirstSave) {
  struct Way {
    const char* what;
    std::function<void(const std::string& path, const std::string& damaged_bytes)> apply;
  };
  const auto write_in_place = [](const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
  };
  const std::vector<Way> ways = {
      {"written in place at once", write_in_place},
      {"written in place, its time set back",
       [&](const std::string& path, const std::string& bytes) {
         struct stat st {};
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         write_in_place(path, bytes);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"written again through its name",
       [](const std::string& path, const std::string& bytes) { write_bytes(path, bytes); }},
      {"a damaged copy renamed over it",
       [](const std::string& path, const std::string& bytes) {
         write_bytes(path + ".copy", bytes);
         std::filesystem::rename(path + ".copy", path);
       }},
  };
  for (const Way& way : ways) {
    for (const PageKind& kind : kinds) {
      SCOPED_TRACE(std::string(way.what) + ": " + kind.what + ", page " +
                   std::to_string(kind.page));
      // A run that saves and closes leaves the store marked sound.
      std::filesystem::copy_file(clean, damaged, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(sound_mark_path(damaged));
      {
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, damaged)};
        ASSERT_FALSE(db.opened_marked_sound());
        add_note(store, "before", "checked and saved");
        close_note_store(store);
      }
      ASSERT_TRUE(has_sound_mark(damaged));
      const std::string bytes = testing::with_page_damaged(read_bytes(damaged), kind.page);
      way.apply(damaged, bytes);
      const auto outcome = run_in_child([&] {
        ::alarm(20);
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, damaged)};
        add_note(store, "fresh", "a new note");
      });
      EXPECT_FALSE(outcome.finished);
      EXPECT_EQ(outcome.error_code, error::not_a_database);
      EXPECT_TRUE(read_bytes(damaged) == bytes) << "the damaged file was written";
      EXPECT_FALSE(has_sound_mark(damaged));
      std::filesystem::remove(damaged + "-journal");
    }
  }
}

// Damage the mark cannot see (a disk that hands back other bytes than it
// was given, under a mark that still matches) and that a reader meets, in
// --check or in a read that fails, takes the mark away: the next writer
// checks every page and refuses the file.
TEST_F(DamagedPageTest, DamageAReaderMeetsTakesTheMarkAway) {
  for (const bool by_check : {true, false}) {
    for (const PageKind& kind : kinds) {
      SCOPED_TRACE(std::string(by_check ? "--check" : "reading") + ": " + kind.what + ", page " +
                   std::to_string(kind.page));
      const std::string before = damage(kind.page);
      write_sound_mark(damaged, *identity_of(damaged));
      ASSERT_TRUE(has_sound_mark(damaged));
      const auto reading = run_in_child([&] {
        ::alarm(20);
        RecordDatabase db;
        db.open_database(damaged, DatabaseAccess::read_only);
        if (by_check) {
          if (!db.integrity_problems().empty()) std::_Exit(4);
        } else {
          if (auto records = db.list_chain_records(text_chain))
            while (records->next()) {
            }
          const int index = db.open_index(name_index);
          for (auto ref = db.first_key(index); ref; ref = db.next_key(index)) {
          }
        }
      });
      // Damage that a read of every record and every name passes by (the
      // free list) is for the check alone.
      if (!by_check && reading.finished) continue;
      if (by_check) {
        EXPECT_TRUE(WEXITSTATUS(reading.status) == 4 || reading.error_code == error::not_a_database)
            << "the check found nothing";
      }
      EXPECT_FALSE(has_sound_mark(damaged));
      const auto writing = run_in_child([&] {
        ::alarm(20);
        RecordDatabase db;
        NoteStore store{db, open_note_store(db, damaged)};
        add_note(store, "fresh", "a new note");
      });
      EXPECT_FALSE(writing.finished);
      EXPECT_EQ(writing.error_code, error::not_a_database);
      EXPECT_TRUE(read_bytes(damaged) == before) << "the damaged file was written";
      std::filesystem::remove(damaged + "-journal");
    }
  }
}

// The small store a user starts with: three notes, every page but the
// first (which holds the header) overwritten in turn. Some of that damage
// SQLite meets while reading the notes back, some only the check finds;
// none of it is written into.
TEST(DamagedSmallStore, NoInnerPageDamageIsEverWrittenInto) {
  TempFolder folder;
  const std::string clean = folder.file("clean.dat");
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, clean)};
    for (const char* name : {"alpha", "beta", "gamma"})
      add_note(store, name, std::string("text of ") + name);
    close_note_store(store);
  }
  const std::string clean_bytes = read_bytes(clean);
  const std::int64_t size = testing::page_size_of(clean_bytes);
  const std::int64_t pages = std::int64_t(clean_bytes.size()) / size;
  ASSERT_GE(pages, 4);
  for (std::int64_t page = 2; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(pages));
    std::string bytes = clean_bytes;
    bytes.replace(std::size_t((page - 1) * size), std::size_t(size), garbage(std::size_t(size)));
    write_bytes(path, bytes);
    const auto outcome = run_in_child([&] {
      ::alarm(20);
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      const auto ref = find_note(store, "beta");
      const std::string text = ref ? read_note_text(store, *ref) : std::string();
      if (ref) replace_note_text(store, *ref, text + " edited");
      add_note(store, "delta", "a new note");
    });
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.error_code == error::not_a_database ||
                outcome.error_code == error::damaged_reference)
        << outcome.error_code;
    EXPECT_EQ(read_bytes(path), bytes) << "the damaged file was written";
    std::filesystem::remove(path + "-journal");
  }
}

}  // namespace
}  // namespace quill
