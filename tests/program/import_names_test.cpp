// A plain folder imported again: its files find the notes they made behind
// names cut to 20 bytes, a changed file replaces its note, a cut name never
// lands on a note no file of the folder made, and what is not imported is
// named as skipped.
#include "import_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "note_import_all.hpp"
#include "note_store.hpp"
#include "platform/storage/record_db.hpp"
#include "support/storage_test_support.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;
using testing::write_file;

constexpr const char* alpha = "2026-12-01-meeting-notes-alpha";
constexpr const char* beta = "2026-12-01-meeting-notes-beta";
constexpr const char* cut = "2026-12-01-meeting-n";

class FolderAgain : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.note_index = open_note_store(dba_, temp_.file("ql1.dat"));
    std::filesystem::create_directory(folder());
  }

  std::string folder() const { return temp_.file("notes"); }
  void put(const std::string& file, const std::string& text) { write_file(folder() + "/" + file, text); }

  struct Result {
    ImportAllCounts counts;
    std::vector<std::string> problems, notices;
  };
  Result import() {
    Result result;
    const FolderContents contents = read_folder_notes(folder());
    result.notices = contents.notices;
    result.counts = import_folder_notes(store_, folder(), contents, result.problems);
    return result;
  }

  std::string text_of(const std::string& name) {
    const auto ref = find_note(store_, name);
    return ref ? read_note_text(store_, *ref) : "(none)";
  }

  std::size_t remembered() {
    if (!dba_.has_index(imported_names_index)) return 0;
    const int index = dba_.open_index(imported_names_index);
    std::size_t entries = 0;
    dba_.visit_keys(index, [&](std::string_view, std::int64_t) { ++entries; });
    dba_.close_index(index);
    return entries;
  }

  TempFolder temp_;
  RecordDatabase dba_;
  NoteStore store_{dba_, 0};
};

TEST_F(FolderAgain, UnchangedThenChangedFilesFindTheNotesTheyMade) {
  put(std::string(alpha) + ".md", "first\n");
  put("short.txt", "short\n");
  Result r = import();
  ASSERT_EQ(r.problems, std::vector<std::string>{});
  EXPECT_EQ(r.counts.added, 2u);
  EXPECT_EQ(remembered(), 1u);  // only the name that had to be cut

  r = import();
  ASSERT_EQ(r.problems, std::vector<std::string>{});
  EXPECT_EQ(r.counts.added + r.counts.replaced, 0u);
  EXPECT_EQ(r.counts.unchanged, 2u);

  put(std::string(alpha) + ".md", "second\n");
  r = import();
  ASSERT_EQ(r.problems, std::vector<std::string>{});
  EXPECT_EQ(r.counts.replaced, 1u);
  EXPECT_EQ(r.counts.unchanged, 1u);
  EXPECT_EQ(text_of(cut), "second\n");
  EXPECT_EQ(remembered(), 1u);
}

TEST_F(FolderAgain, ACutNameNeverLandsOnANoteNoFileOfTheFolderMade) {
  add_note(store_, cut, "typed in the screens\n");
  put(std::string(alpha) + ".md", "from the folder\n");
  Result r = import();
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0], "\"" + std::string(alpha) + ".md\": its name is stored as \"" + cut +
                               "\", which names a note that no file of this folder made");
  EXPECT_EQ(text_of(cut), "typed in the screens\n");

  // A note made by another file of the same cut name is no note of this one.
  remove_note(store_, cut);
  ASSERT_EQ(import().problems, std::vector<std::string>{});
  std::filesystem::remove(folder() + "/" + alpha + ".md");
  put(std::string(beta) + ".md", "beta\n");
  r = import();
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("no file of this folder made"), std::string::npos);
  EXPECT_EQ(text_of(cut), "from the folder\n");

  // Two files of the folder that cut to one name: refused as before.
  put(std::string(alpha) + ".md", "from the folder\n");
  r = import();
  ASSERT_FALSE(r.problems.empty());
  EXPECT_EQ(r.problems[0], "\"" + std::string(alpha) + ".md\" and \"" + beta +
                               ".md\" would both be the note \"" + cut + "\"");
}

TEST_F(FolderAgain, ADeletedNoteTakesWhatItsFileMadeWithIt) {
  put(std::string(alpha) + ".md", "first\n");
  ASSERT_EQ(import().counts.added, 1u);
  ASSERT_EQ(remembered(), 1u);
  ASSERT_TRUE(remove_note(store_, cut));
  EXPECT_EQ(remembered(), 0u);
  // A note typed under the cut name afterwards is the user's, not the file's.
  add_note(store_, cut, "mine\n");
  EXPECT_EQ(import().problems.size(), 1u);
  EXPECT_EQ(text_of(cut), "mine\n");
}

TEST_F(FolderAgain, SubfoldersAndOtherFilesAreNamedAsSkipped) {
  put("a.md", "a\n");
  put("b.pdf", "b\n");
  std::filesystem::create_directory(folder() + "/sub");
  put("sub/c.md", "c\n");
  std::filesystem::create_directory(folder() + "/dir.md");
  std::filesystem::create_symlink(folder() + "/a.md", folder() + "/link.md");
  const Result r = import();
  ASSERT_EQ(r.problems, std::vector<std::string>{});
  EXPECT_EQ(r.counts.added, 1u);
  EXPECT_EQ(r.notices, (std::vector<std::string>{
                           "skipped \"b.pdf\" (not a .txt or .md file)",
                           "skipped \"dir.md\" (a folder; files in subfolders are not imported)",
                           "skipped \"link.md\" (a symbolic link)",
                           "skipped \"sub\" (a folder; files in subfolders are not imported)",
                       }));
}

}  // namespace
}  // namespace quill
