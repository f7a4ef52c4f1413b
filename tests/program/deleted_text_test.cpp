// A note that is deleted, or a text that is replaced, is kept as an earlier
// version in the database file alone; once its versions are forgotten it
// leaves no copy of its bytes in any file of the store's folder: not in the
// database's free space, not in the journal, neither while the store stays
// open nor after it is closed. Every file in the folder is searched byte for
// byte.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "note_store.hpp"
#include "note_versions.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::file_bytes;
using testing::TempFolder;

// The files of the folder that hold the bytes, with every file's name
// listed when none does, so a failure shows what was searched.
std::vector<std::string> files_holding(const std::string& folder, const std::string& bytes,
                                       std::string* searched) {
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    *searched += entry.path().filename().string() + " ";
    if (file_bytes(entry.path().string()).find(bytes) != std::string::npos)
      holding.push_back(entry.path().filename().string());
  }
  return holding;
}

// A text of the given size that repeats its mark throughout, so that any
// piece of it left anywhere holds the mark: a short one lives in its table
// page, a long one in overflow pages of its own.
std::string marked_text(const std::string& mark, std::size_t size) {
  std::string text = "<<" + mark + ">>";
  while (text.size() < size) text += " " + mark + "-" + std::to_string(text.size());
  return text;
}

TEST(DeletedText, NoCopyIsLeftInAnyFileOfTheFolderOnceForgotten) {
  for (const std::size_t size : {std::size_t(40), std::size_t(100000)}) {
    SCOPED_TRACE(size);
    TempFolder folder;
    const std::string path = folder.file("ql1.dat");
    const std::string doomed = marked_text("doomed-secret", size);
    const std::string replaced = marked_text("old-wording", size);
    {
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      add_note(store, "before", marked_text("kept-before", size));
      add_note(store, "doomed", doomed);
      add_note(store, "edited", replaced);
      add_note(store, "after", marked_text("kept-after", size));
      // Its own commits leave the texts in the file: the search below can
      // find what is there.
      std::string searched;
      ASSERT_EQ(files_holding(folder.path(), "doomed-secret", &searched),
                std::vector<std::string>{"ql1.dat"});

      ASSERT_TRUE(remove_note(store, "doomed"));
      replace_note_text(store, *find_note(store, "edited"), "new wording");
      // Kept as earlier versions, in the database file only.
      searched.clear();
      EXPECT_EQ(files_holding(folder.path(), "doomed-secret", &searched),
                std::vector<std::string>{"ql1.dat"})
          << searched;
      EXPECT_EQ(files_holding(folder.path(), "old-wording", &searched),
                std::vector<std::string>{"ql1.dat"})
          << searched;
      EXPECT_EQ(forget_note_versions(store, "doomed"), 2);  // its last text, and the delete's
      EXPECT_EQ(forget_note_versions(store, "edited"), 1);
      searched.clear();
      EXPECT_EQ(files_holding(folder.path(), "doomed-secret", &searched),
                std::vector<std::string>{})
          << "while open; searched " << searched;
      EXPECT_EQ(files_holding(folder.path(), "old-wording", &searched), std::vector<std::string>{})
          << "while open; searched " << searched;
      // The notes kept are still whole.
      EXPECT_EQ(read_note_text(store, *find_note(store, "after")), marked_text("kept-after", size));
      close_note_store(store);
    }
    std::string searched;
    EXPECT_EQ(files_holding(folder.path(), "old-wording", &searched), std::vector<std::string>{})
        << "after closing; searched " << searched;
    searched.clear();
    EXPECT_EQ(files_holding(folder.path(), "doomed-secret", &searched), std::vector<std::string>{})
        << "after closing; searched " << searched;
    // A closed store is the database file and the mark of its last check,
    // which holds no text.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ql1.dat", "ql1.dat-checked"})) << searched;
  }
}

}  // namespace
}  // namespace quill
