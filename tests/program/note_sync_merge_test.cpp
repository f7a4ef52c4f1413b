// The rules of a sync that need no git: each note's three-way rule, the
// file each note has in a synced folder, and the names of conflict copies.
#include "note_sync_merge.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/case_names.hpp"

namespace quill {
namespace {

// One note as the last sync left it (the base), here and there.
struct MergeCase {
  const char* what;
  NoteSide base, ours, theirs;
  NoteMergeRule rule;
};

// A default-constructed side stands for a note that is not there. In the base it makes the note an
// added one; in ours or theirs, with a text in the base, it makes it a deleted one.
const NoteSide none;
const NoteSide A = std::string("a"), B = std::string("b"), C = std::string("c");

// A side that still equals the base gives way to the other. A deletion against a change is no
// conflict: with base a, nothing here and b there, the changed text wins, so no edit is lost.
const MergeCase merge_cases[] = {
    {"unchanged on both", A, A, A, NoteMergeRule::same},
    {"changed here only", A, B, A, NoteMergeRule::take_ours},
    {"changed there only", A, A, B, NoteMergeRule::take_theirs},
    {"changed alike on both", A, B, B, NoteMergeRule::same},
    {"changed differently on both", A, B, C, NoteMergeRule::conflict},
    {"deleted here, unchanged there", A, none, A, NoteMergeRule::take_ours},
    {"deleted there, unchanged here", A, A, none, NoteMergeRule::take_theirs},
    {"deleted on both", A, none, none, NoteMergeRule::same},
    {"deleted here, changed there", A, none, B, NoteMergeRule::take_theirs},
    {"changed here, deleted there", A, B, none, NoteMergeRule::take_ours},
    {"added here only", none, A, none, NoteMergeRule::take_ours},
    {"added there only", none, none, A, NoteMergeRule::take_theirs},
    {"added alike on both", none, A, A, NoteMergeRule::same},
    {"added differently on both", none, A, B, NoteMergeRule::conflict},
};

class MergeRule : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRule, EachSideOfANote) {
  const MergeCase& c = GetParam();
  EXPECT_EQ(merge_note(c.base, c.ours, c.theirs), c.rule);
  // The rule is the same seen from the other side.
  const NoteMergeRule mirrored = c.rule == NoteMergeRule::take_ours     ? NoteMergeRule::take_theirs
                                 : c.rule == NoteMergeRule::take_theirs ? NoteMergeRule::take_ours
                                                                        : c.rule;
  // Swapping the sides turns "changed here only" (a, b, a) into (a, a, b), which must give
  // take_theirs; same and conflict stay as they are.
  EXPECT_EQ(merge_note(c.base, c.theirs, c.ours), mirrored);
}

// The test names are built from the what texts, and GoogleTest needs them unique within the suite,
// so a new row needs a description of its own.
INSTANTIATE_TEST_SUITE_P(Table, MergeRule, ::testing::ValuesIn(merge_cases),
                         [](const auto& info) { return test_cases::case_name(info.param.what); });

// A note's file, and back: the names that an export would give one file
// keep files of their own.
TEST(SyncFileName, EveryNameHasAFileOfItsOwn) {
  // The percent sign is escaped too, which keeps the mapping reversible: "a/b" becomes
  // "a%2Fb.txt", so a note really named "a%2Fb" has to become "a%252Fb.txt". A dot is escaped at
  // the start of a name but not inside it, as "x.y" shows.
  struct Case {
    std::string name, file;
  } cases[] = {
      {"groceries", "groceries.txt"},
      {"a/b", "a%2Fb.txt"},
      {"a_b", "a_b.txt"},
      {"a%2Fb", "a%252Fb.txt"},
      {".hidden", "%2Ehidden.txt"},
      {"_.hidden", "_.hidden.txt"},
      {"x.y", "x.y.txt"},
      {"", "%.txt"},
      {"caf\x82", "caf\xC3\xA9.txt"},  // code page 437's é
      {"tab\there", "tab\xE2\x97\x8Bhere.txt"},
      {"2027-01-02-meeting-n", "2027-01-02-meeting-n.txt"},
  };
  std::set<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sync_file_name(c.name), c.file);
    EXPECT_EQ(sync_file_note(c.file), c.name);
    // insert reports false for a file name already in the set, so two notes sharing a file would
    // fail here.
    EXPECT_TRUE(files.insert(c.file).second);
  }
}

// These come close to valid names: a lower-case escape where a sync writes "%2F", a percent sign
// without hex digits after it, and a stem of 21 bytes, one more than a name holds. A bare ".txt"
// is refused as well, since the empty name has "%.txt".
TEST(SyncFileName, FilesASyncNeverWritesNameNoNote) {
  for (const char* file : {"groceries.md", "groceries", "a%2fb.txt", "50%off.txt", "%2Fx%.txt",
                           "x.txt.bak", "quillery-manifest.tsv", ".txt", "%2E.txt.txt2",
                           "twenty-one-bytes-long.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(sync_file_note(file), std::nullopt);
  }
}

TEST(ConflictCopyName, FitsTwentyBytesAndIsNeverTaken) {
  std::set<std::string> taken = {"groceries"};
  // The set is captured by reference, so names inserted further down count as taken in the later
  // calls.
  const auto is_taken = [&](std::string_view name) { return taken.contains(std::string(name)); };
  EXPECT_EQ(conflict_copy_name("groceries", is_taken), "groceries~conflict");
  taken.insert("groceries~conflict");
  EXPECT_EQ(conflict_copy_name("groceries", is_taken), "groceries~conflict2");
  taken.insert("groceries~conflict2");
  EXPECT_EQ(conflict_copy_name("groceries", is_taken), "groceries~conflict3");

  // The name already fills 20 bytes. "~conflict" needs 9 of them, so the first 11, "2027-01-02-",
  // are kept.
  const std::string copy = conflict_copy_name("2027-01-02-meeting-n", is_taken);
  EXPECT_EQ(copy, "2027-01-02-~conflict");
  EXPECT_EQ(copy.size(), 20u);
  taken.insert(copy);
  // With the digit the ending takes 10 bytes, so one more byte of the name has to go.
  const std::string second = conflict_copy_name("2027-01-02-meeting-n", is_taken);
  EXPECT_EQ(second, "2027-01-02~conflict2");
  EXPECT_EQ(second.size(), 20u);
  // Ten and more copies still fit.
  for (int i = 3; i <= 12; ++i) taken.insert("2027-01-0" + std::string(i >= 10 ? "" : "2") +
                                             "~conflict" + std::to_string(i));
  // The loop took the numbers 3 to 12 in the form they are cut to: a two-digit ending takes 11
  // bytes and leaves 9, as in "2027-01-0~conflict10".
  const std::string later = conflict_copy_name("2027-01-02-meeting-n", is_taken);
  EXPECT_LE(later.size(), 20u);
  EXPECT_FALSE(is_taken(later));
}

}  // namespace
}  // namespace quill
