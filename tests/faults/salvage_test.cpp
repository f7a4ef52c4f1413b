// What the salvage reads back of a store with one page overwritten, for
// every kind of page: every text under every name, except the texts whose
// own pages were hit, and the file is never written.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "note_salvage.hpp"
#include "note_store.hpp"
#include "platform/storage/record_salvage.hpp"
#include "support/damaged_store.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;

std::map<std::string, std::string> clean_notes() {
  std::map<std::string, std::string> notes;
  for (int i = 0; i < 2500; ++i)
    notes[testing::damage_note_name(i)] = "text of note " + std::to_string(i) + std::string(90, '.');
  notes["long b"] = std::string(80000, 'b');
  return notes;
}

// Every name the salvage finds with the text it reads for it.
std::map<std::string, std::string> salvaged_notes(const std::string& path,
                                                  const std::string& scratch) {
  std::map<std::string, std::string> notes;
  std::string why;
  const auto damaged = DamagedDatabase::open(path, why);
  if (!damaged) return notes;
  std::multimap<RecordRef, std::string> names;
  for (const auto& entry : damaged->entries(name_index)) names.emplace(entry.ref, entry.key);
  auto records = damaged->records();
  if (!damaged->problems().empty()) damaged->add_records_from_every_page(scratch, records);
  for (const auto& record : records) {
    const auto text = damaged->read_text(record.ref);
    const auto [first, last] = names.equal_range(record.ref);
    for (auto it = first; it != last && text; ++it) notes[it->second] = *text;
  }
  return notes;
}

TEST(Salvage, EveryPageKindGivesBackEveryTextItDidNotHit) {
  TempFolder folder;
  const std::string clean = folder.file("clean.dat");
  const std::string path = folder.file("ql1.dat");
  testing::make_damage_store(clean);
  const auto kinds = testing::page_kinds(clean);
  if (kinds.empty()) GTEST_SKIP() << "this SQLite has no page statistics (dbstat)";
  const auto stored = clean_notes();
  const std::string clean_bytes = testing::read_file_bytes(clean);
  ASSERT_EQ(salvaged_notes(clean, folder.file("scratch")), stored);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what + ", page " + std::to_string(kind.page));
    const std::string bytes = testing::with_page_damaged(clean_bytes, kind.page);
    testing::write_file_bytes(path, bytes);
    ::alarm(60);  // a walk that went round for ever ends the run
    const auto salvaged = salvaged_notes(path, folder.file("scratch"));
    ::alarm(0);
    EXPECT_EQ(testing::read_file_bytes(path), bytes) << "the damaged file was written";
    EXPECT_FALSE(std::filesystem::exists(folder.file("scratch"))) << "the copy was left";
    // The one long text lies on the last leaf of the records and on the
    // overflow pages; damage there may take it (or, on its last overflow
    // page, change it unseen). Nothing else is lost, and no text is wrong.
    const bool may_lose_long = kind.what == "records leaf" || kind.what == "records overflow";
    for (const auto& [name, text] : stored) {
      if (name == "long b" && may_lose_long) continue;
      const auto found = salvaged.find(name);
      if (found == salvaged.end()) {
        ADD_FAILURE() << name << " was not saved";
        break;
      }
      if (found->second != text) {
        ADD_FAILURE() << name << " came back changed";
        break;
      }
    }
    EXPECT_LE(salvaged.size(), stored.size());
  }
}

// The last overflow page of the long text overwritten: SQLite reads the
// text whole, only its check tells, and the salvage names the text.
TEST(Salvage, TextWithADamagedOverflowPageIsCalledDoubtful) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  testing::make_damage_store(path);
  std::int64_t overflow = 0;
  for (const auto& kind : testing::page_kinds(path))
    if (kind.what == "records overflow") overflow = kind.page;
  if (overflow == 0) GTEST_SKIP() << "this SQLite has no page statistics (dbstat)";
  testing::write_file_bytes(path,
                            testing::with_page_damaged(testing::read_file_bytes(path), overflow));
  std::ostringstream out;
  EXPECT_EQ(salvage_store(path, folder.file("saved"), out), 1);
  EXPECT_NE(out.str().find("\ndoubtful: \"long b\" (record "), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("doubtful: \"note "), std::string::npos) << out.str();
}

TEST(Salvage, NeverWritesIntoTheStoreAndTellsEachNoteSaved) {
  TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    add_note(store, "first", "one");
    add_note(store, "second", "two");
    close_note_store(store);
  }
  const std::string before = testing::read_file_bytes(path);
  std::ostringstream out;
  EXPECT_EQ(salvage_store(path, folder.file("saved"), out), 0);
  EXPECT_EQ(testing::read_file_bytes(path), before);
  EXPECT_EQ(out.str(),
            "saved \"first\" as first.txt\n"
            "saved \"second\" as second.txt\n"
            "2 notes saved to " +
                folder.file("saved") + "\n");
  EXPECT_EQ(testing::read_file_bytes(folder.file("saved") + "/second.txt"), "two");
}

}  // namespace
}  // namespace quill
