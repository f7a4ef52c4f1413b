// A note's earlier versions: each write keeps what it replaces with its
// event, Esc's text kept as discarded, a delete and a restore, a rename, the
// thinning the settings ask for, and how --history shows a time.
#include "note_versions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "note_commands.hpp"
#include "note_import_all.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::TempFolder;
using Names = std::vector<std::string>;

// Reduces a history to its events in the same order, so a test can compare the whole sequence at
// once.
std::vector<VersionEvent> events(const std::vector<NoteVersion>& history) {
  std::vector<VersionEvent> out;
  for (const NoteVersion& version : history) out.push_back(version.event);
  return out;
}

// Reads the texts in chain order, which looking notes up by name cannot show; the tests use it to
// see where a restored or renamed note stands. Without a record list the result is empty.
std::vector<std::string> chain_texts(RecordDatabase& db) {
  std::vector<std::string> texts;
  if (auto records = db.list_chain_records(text_chain))
    while (auto record = records->next()) texts.push_back(record->text);
  return texts;
}

class NoteVersionsTest : public ::testing::Test {
 public:  // for the steps below
  // The store is built with index 0 and gets its real one here, so nothing may use it before SetUp
  // has run.
  void SetUp() override { store.note_index = open_note_store(db, path); }

  // The placeholder keeps a missing note distinct from one whose text is empty.
  std::string text_now(std::string_view name) {
    const auto ref = find_note(store, name);
    return ref ? read_note_text(store, *ref) : std::string("(no note)");
  }

  // The order of the members matters: path is made from folder, and store refers to db.
  // Destruction runs backwards, so the database is gone before its folder is removed.
  TempFolder folder;
  std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  NoteStore store{db, 0};
};

// One write of the note "n", the event its text gets, and the text after it.
struct WriteStep {
  const char* what;
  // Gets the fixture as an argument, so the steps can reach the store and the current text through
  // it.
  std::function<void(NoteVersionsTest&)> write;
  VersionEvent event;
  std::string text;
};

TEST_F(NoteVersionsTest, EveryWriteKeepsTheTextItReplacesWithItsEvent) {
  const std::string accents = "caf\x82 \x85 la cr\x88me\n";  // as stored: code page 437
  std::filesystem::create_directories(folder.file("in"));
  testing::write_file(folder.file("in/n.txt"), "from a folder\n");
  // The steps depend on their order, since each starts from the text the one before left.
  // Appending "more" to "replaced\n" gives "replaced\nmore", for example. The saves pass the
  // current text as the one that was opened, so they do not look like saves over another writer's
  // change.
  const std::vector<WriteStep> steps = {
      {"--import", [&](auto& t) { write_note(t.store, WriteMode::create, "n", accents); },
       VersionEvent::imported, accents},
      {"--replace", [](auto& t) { write_note(t.store, WriteMode::replace, "n", "replaced\n"); },
       VersionEvent::replaced, "replaced\n"},
      {"--append", [](auto& t) { write_note(t.store, WriteMode::append, "n", "more"); },
       VersionEvent::appended, "replaced\nmore"},
      {"the screens' save", [](auto& t) { save_note_text(t.store, "n", t.text_now("n"), "saved"); },
       VersionEvent::saved, "saved"},
      {"--import-all",
       [&](auto& t) {
         std::vector<std::string> problems;
         const FolderContents contents = read_folder_notes(folder.file("in"));
         import_folder_notes(t.store, folder.file("in"), contents, problems);
         // A failed ASSERT leaves just this lambda, not the test; the text check after the step
         // then stops the test.
         ASSERT_TRUE(problems.empty());
       },
       VersionEvent::imported, "from a folder\n"},
      {"a sync",
       [](auto& t) {
         save_note_text(t.store, "n", t.text_now("n"), "synced", VersionEvent::synced);
       },
       VersionEvent::synced, "synced"},
      {"replace_note_text by reference",
       [](auto& t) { replace_note_text(t.store, *find_note(t.store, "n"), "by reference"); },
       VersionEvent::saved, "by reference"},
  };
  // Collects the version number each write received. The numbers must stay fixed while the history
  // grows, because they are what a user passes to read or restore a version.
  std::vector<std::int64_t> numbers;
  for (const WriteStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.write(*this);
    ASSERT_EQ(text_now("n"), step.text);
    const auto history = note_history(store, "n");
    // Exactly one version is added per write: after the third step numbers holds two entries and
    // the history three. The list runs from oldest to newest with the current text last.
    ASSERT_EQ(history.size(), numbers.size() + 1);
    EXPECT_TRUE(history.back().current);
    EXPECT_EQ(history.back().event, step.event);
    // The size counts stored bytes, so an accented letter of the code page counts as one.
    EXPECT_EQ(history.back().size, std::int64_t(step.text.size()));
    // The versions before keep their numbers.
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(history[i].number, numbers[i]);
    numbers.push_back(history.back().number);
  }
  // Every text comes back byte for byte under its number.
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(note_version_text(store, "n", numbers[i]), steps[i].text) << steps[i].what;
  std::vector<VersionEvent> expected;
  for (const WriteStep& step : steps) expected.push_back(step.event);
  EXPECT_EQ(events(note_history(store, "n")), expected);
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteVersionsTest, WritesThatChangeNothingKeepNothing) {
  add_note(store, "n", "same");
  write_note(store, WriteMode::replace, "n", "same");
  // The text stored equals the text given, so neither this save nor the replace above adds a
  // version; the count below stays at 1.
  save_note_text(store, "n", std::string("same"), "same");
  EXPECT_EQ(write_note(store, WriteMode::create, "n", "other"), WriteOutcome::exists);
  EXPECT_EQ(note_history(store, "n").size(), 1u);
  EXPECT_EQ(note_history(store, "absent").size(), 0u);
}

TEST_F(NoteVersionsTest, ASaveOverAnotherWritersTextKeepsThatTextWithItsEvent) {
  add_note(store, "n", "opened");
  write_note(store, WriteMode::append, "n", "from the shell");
  // The editor opened "opened", but the store now holds the appended text. The save goes through
  // all the same and reports the difference in changed_elsewhere.
  const SaveOutcome outcome = save_note_text(store, "n", std::string("opened"), "edited");
  EXPECT_TRUE(outcome.stored);
  EXPECT_TRUE(outcome.changed_elsewhere);
  const auto history = note_history(store, "n");
  EXPECT_EQ(events(history),
            (std::vector{VersionEvent::saved, VersionEvent::appended, VersionEvent::saved}));
  // The shell's text stays readable under its own number. The append put a line break in between
  // because the old text did not end with one.
  EXPECT_EQ(note_version_text(store, "n", history[1].number), "opened\nfrom the shell");
}

TEST_F(NoteVersionsTest, EscKeepsAChangedTextAsDiscardedAndStoresNothing) {
  add_note(store, "n", "stored");
  // An empty text and one equal to the stored text are not worth keeping, so the history still has
  // one entry after both calls.
  keep_discarded_text(store, "n", "");
  keep_discarded_text(store, "n", "stored");
  EXPECT_EQ(note_history(store, "n").size(), 1u);
  keep_discarded_text(store, "n", "typed for ten minutes");
  EXPECT_EQ(text_now("n"), "stored");
  const auto history = note_history(store, "n");
  // The discarded text comes later in time but is listed before the stored one, since the current
  // version stays at the end of the history.
  EXPECT_EQ(events(history), (std::vector{VersionEvent::discarded, VersionEvent::saved}));
  EXPECT_FALSE(history[0].current);
  EXPECT_EQ(note_version_text(store, "n", history[0].number), "typed for ten minutes");
  // A new name left with Esc: the text is kept, no note is made, and it is
  // no deleted note.
  keep_discarded_text(store, "never saved", "words");
  EXPECT_FALSE(find_note(store, "never saved"));
  EXPECT_EQ(events(note_history(store, "never saved")), (std::vector{VersionEvent::discarded}));
  EXPECT_TRUE(deleted_notes(store).empty());
  // The other side of a sync, kept the same way under its own event.
  keep_version_text(store, "n", "from the other machine", VersionEvent::conflict);
  EXPECT_EQ(events(note_history(store, "n")),
            (std::vector{VersionEvent::discarded, VersionEvent::conflict, VersionEvent::saved}));
  EXPECT_EQ(text_now("n"), "stored");
}

TEST_F(NoteVersionsTest, ADeletedNoteIsKeptAndComesBackAtTheEndOfTheChain) {
  add_note(store, "a", "alpha");
  add_note(store, "b", "beta one");
  write_note(store, WriteMode::replace, "b", "beta two");
  add_note(store, "c", "gamma");
  // A fixed clock gives the deletion a time that can be compared exactly; it is cleared right
  // after the delete.
  store.history.clock = [] { return std::int64_t(1800000000); };
  ASSERT_TRUE(remove_note(store, "b"));
  store.history.clock = nullptr;
  EXPECT_FALSE(find_note(store, "b"));
  const auto deleted = deleted_notes(store);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].name, "b");
  EXPECT_EQ(deleted[0].time, 1800000000);
  const auto history = note_history(store, "b");
  // Deleting adds an entry of its own rather than relabelling the last one, so "beta two" is now
  // held by both the replaced and the deleted entry.
  EXPECT_EQ(events(history),
            (std::vector{VersionEvent::saved, VersionEvent::replaced, VersionEvent::deleted}));
  EXPECT_FALSE(history.back().current);
  EXPECT_EQ(note_version_text(store, "b", history.back().number), "beta two");

  // A number no version has gives missing and must leave the note deleted.
  EXPECT_EQ(restore_note_version(store, "b", history.back().number + 100), RestoreOutcome::missing);
  EXPECT_EQ(restore_note_version(store, "b", history[0].number), RestoreOutcome::restored);
  EXPECT_EQ(text_now("b"), "beta one");
  // The old place between alpha and gamma is not taken again: the restored note goes to the end of
  // the chain.
  EXPECT_EQ(chain_texts(db), (Names{"alpha", "gamma", "beta one"}));
  EXPECT_TRUE(deleted_notes(store).empty());
  const auto after = note_history(store, "b");
  EXPECT_EQ(after.back().event, VersionEvent::restored);
  // A restore adds one entry and removes none; the deleted one stays in the history although the
  // note exists again.
  EXPECT_EQ(after.size(), history.size() + 1);
  // The text that is current already: nothing changes.
  EXPECT_EQ(restore_note_version(store, "b", history[0].number), RestoreOutcome::unchanged);
  EXPECT_EQ(restore_note_version(store, "b", after.back().number), RestoreOutcome::unchanged);
  EXPECT_EQ(note_history(store, "b").size(), after.size());
  // Restoring over a text that is there keeps that text too.
  EXPECT_EQ(restore_note_version(store, "b", history[1].number), RestoreOutcome::restored);
  EXPECT_EQ(text_now("b"), "beta two");
  EXPECT_EQ(note_version_text(store, "b", after.back().number), "beta one");
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteVersionsTest, ForgettingErasesEarlierVersionsOnly) {
  add_note(store, "n", "one");
  write_note(store, WriteMode::replace, "n", "two");
  // The result is the number of versions erased: "one" goes, and the current "two" stays.
  EXPECT_EQ(forget_note_versions(store, "n"), 1);
  EXPECT_EQ(note_history(store, "n").size(), 1u);
  EXPECT_EQ(text_now("n"), "two");
  remove_note(store, "n");
  // With the note deleted there is no current version to spare, so both the entry for "two" and
  // the one the deletion added are erased. The name then also leaves the list of deleted notes.
  EXPECT_EQ(forget_note_versions(store, "n"), 2);
  EXPECT_TRUE(note_history(store, "n").empty());
  EXPECT_TRUE(deleted_notes(store).empty());
  EXPECT_EQ(forget_note_versions(store, "n"), 0);
}

TEST_F(NoteVersionsTest, ARenameCarriesTheHistoryAndIsRefusedOntoAStoredName) {
  add_note(store, "first", "a");
  add_note(store, "old", "one");
  write_note(store, WriteMode::replace, "old", "two");
  add_note(store, "taken", "t");
  const auto history = note_history(store, "old");
  EXPECT_EQ(rename_note(store, "old", "taken"), RenameOutcome::taken);
  EXPECT_EQ(rename_note(store, "absent", "free"), RenameOutcome::missing);
  // Renaming a note to its own name counts as taken, because the name is in the store.
  EXPECT_EQ(rename_note(store, "old", "old"), RenameOutcome::taken);
  EXPECT_EQ(note_history(store, "old").size(), history.size());
  EXPECT_EQ(rename_note(store, "old", "new"), RenameOutcome::renamed);
  EXPECT_FALSE(find_note(store, "old"));
  EXPECT_EQ(text_now("new"), "two");
  EXPECT_TRUE(note_history(store, "old").empty());
  const auto moved = note_history(store, "new");
  // A rename adds no version, and the numbers move along unchanged, so a number noted earlier
  // still works under the new name.
  ASSERT_EQ(moved.size(), history.size());
  for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(moved[i].number, history[i].number);
  EXPECT_EQ(note_version_text(store, "new", history[0].number), "one");
  // The note keeps its place.
  EXPECT_EQ(chain_texts(db), (Names{"a", "two", "t"}));
  EXPECT_TRUE(db.check_index_invariant(name_index));
}

TEST_F(NoteVersionsTest, ThinningFollowsTheSettings) {
  const PlatformSettings settings =
      parse_settings("history_days = 2\nhistory_versions = 1\n", "runo.sys");
  store.history = history_limits(settings);
  EXPECT_EQ(store.history.days, 2);
  EXPECT_EQ(store.history.versions, 1);
  // It has to be static: the clock lambda captures nothing, and a lambda like that cannot read an
  // ordinary local variable.
  static std::int64_t clock = 0;
  store.history.clock = [] { return clock; };
  constexpr std::int64_t day = 86400;
  clock = 0;
  add_note(store, "n", "day 0");
  clock = day;
  write_note(store, WriteMode::replace, "n", "day 1");
  clock = 2 * day;
  write_note(store, WriteMode::replace, "n", "day 2");
  // Two days old (not older) and one more: both stay.
  EXPECT_EQ(note_history(store, "n").size(), 3u);
  // One second more puts the text of day 0 past the limit of two days, while that of day 1 is
  // still within it.
  clock = 2 * day + 1;
  write_note(store, WriteMode::replace, "n", "later");
  // The text of day 0 is older than two days and not the newest earlier one.
  const auto history = note_history(store, "n");
  // Four texts were written and one was dropped. history_versions = 1 is a minimum kept whatever
  // its age, not a maximum: two earlier versions remain here because both are young enough.
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(note_version_text(store, "n", history[0].number), "day 1");
  // Another note's versions wait for a write of their own.
  clock = 0;
  add_note(store, "m", "m0");
  write_note(store, WriteMode::replace, "m", "m1");
  clock = 100 * day;
  write_note(store, WriteMode::replace, "n", "much later");
  EXPECT_EQ(note_history(store, "m").size(), 2u);
  // After 100 days the earlier versions of this note are all too old, but the newest of them,
  // "later", is kept by the count of one, next to the current text.
  EXPECT_EQ(note_history(store, "n").size(), 2u);
}

TEST(HistorySettings, DefaultsAndBadValues) {
  const PlatformSettings defaults = parse_settings("", "runo.sys");
  EXPECT_EQ(defaults.history_days, 90);
  EXPECT_EQ(defaults.history_versions, 50);
  const PlatformSettings zero = parse_settings("history_days = 0\nhistory_versions=100000", "f");
  // Both ends of the range are accepted, 0 and 100000, and the spaces around the equals sign may
  // be left out.
  EXPECT_EQ(zero.history_days, 0);
  EXPECT_EQ(zero.history_versions, 100000);
  // Besides values just outside the range, a word, a number followed by more text and an empty
  // value are refused with the same message.
  for (const char* bad : {"history_days = -1", "history_days = 100001", "history_versions = x",
                          "history_versions = 5 days", "history_days ="}) {
    std::string message;
    EXPECT_EQ(error_of([&] { parse_settings(bad, "runo.sys"); }, &message), error::bad_settings)
        << bad;
    EXPECT_NE(message.find("from 0 to 100000"), std::string::npos) << message;
  }
}

TEST(VersionTime, LocalTimeWithItsOffset) {
  const char* const was = std::getenv("TZ");
  // The value is copied at once because setenv may invalidate the pointer getenv returned;
  // afterwards the pointer only tells whether TZ was set.
  const std::string saved = was ? was : "";
  struct Case {
    const char* zone;
    const char* shown;
  };
  // The sign in a POSIX TZ value is the reverse of the offset shown: "CET-1" lies east and gives
  // +01:00, "EST5" gives -05:00. For "IST-5:30" the same moment, 20:05:09 in UTC, moves to
  // 01:35:09 on the next day.
  for (const Case c :
       {Case{"UTC0", "2027-01-02T20:05:09+00:00"}, Case{"CET-1", "2027-01-02T21:05:09+01:00"},
        Case{"IST-5:30", "2027-01-03T01:35:09+05:30"}, Case{"EST5", "2027-01-02T15:05:09-05:00"}}) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(version_time_text(1798920309), c.shown) << c.zone;
  }
  // A variable that was unset is removed again rather than set to an empty text, so later tests in
  // this process find the zone as it was.
  if (was)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace quill
