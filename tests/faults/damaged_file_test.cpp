// A database file damaged in ways SQLite itself accepts: values of the wrong
// type where the chain order and the index keep their positions. Walking the
// notes over such a file must stop with a numbered error, never go round in
// circles. Each walk runs in a child that an alarm ends if it hangs.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "note_commands.hpp"
#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

void damage(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

void walk_index(NoteStore& store) { (void)collect_note_names(store); }

void walk_chain(NoteStore& store) {
  auto records = store.dba.list_chain_records(text_chain);
  if (!records) return;
  while (records->next()) {
  }
}

void walk_chains(NoteStore& store) {
  auto chains = store.dba.list_chains();
  while (chains.next()) {
  }
}

TEST(DamagedFile, WalksStopWithAnErrorInsteadOfGoingRoundForEver) {
  struct Case {
    const char* what;
    const char* sql;
    void (*walk)(NoteStore&);
  };
  const Case cases[] = {
      {"a record position that is not a number",
       "UPDATE records SET position = 'p' WHERE ref = (SELECT max(ref) FROM records)", walk_chain},
      {"a record position stored as bytes",
       "UPDATE records SET position = x'0404' WHERE ref = (SELECT max(ref) FROM records)",
       walk_chain},
      {"an index reference that is not a number",
       "UPDATE entries SET ref = 'x' WHERE key = (SELECT max(key) FROM entries)", walk_index},
      {"an index key stored as text",
       "UPDATE entries SET key = CAST(key AS TEXT) WHERE key = (SELECT max(key) FROM entries)",
       walk_index},
      {"a chain name stored as text", "UPDATE chains SET name = CAST(name AS TEXT)", walk_chains},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    const std::string path = folder.file("ql1.dat");
    {
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      for (const char* name : {"alpha", "beta", "gamma", "delta"}) add_note(store, name, name);
      close_note_store(store);
    }
    damage(path, c.sql);
    const auto outcome = testing::run_in_child([&] {
      ::alarm(10);
      RecordDatabase db;
      NoteStore store{db, open_note_store(db, path)};
      c.walk(store);
    });
    if (!WIFEXITED(outcome.status)) {
      ADD_FAILURE() << "the walk did not end (signal " << WTERMSIG(outcome.status) << ")";
      continue;
    }
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.error_code, error::not_a_database);
  }
}

// The store check reports damage of this kind one line each instead of
// stopping at the first: a key longer than the index keeps, an entry whose
// reference is stored as text (the walk stops there, and says why).
TEST(DamagedFile, StoreCheckNamesEachProblemItFinds) {
  testing::TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    for (const char* name : {"alpha", "beta", "gamma"}) add_note(store, name, name);
    close_note_store(store);
  }
  damage(path,
         "UPDATE entries SET key = CAST('alpha' || replace(hex(zeroblob(21)), '00', 'a')"
         " AS BLOB) WHERE key = x'616c706861'");
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store_for_reading(db, path)};
    const auto problems = store_problems(store);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "name \"alpha" + std::string(21, 'a') + "\" is longer than 20 bytes");
  }
  damage(path, "UPDATE entries SET ref = 'x' WHERE key = x'62657461'");
  RecordDatabase db;
  NoteStore store{db, open_note_store_for_reading(db, path)};
  const auto problems = store_problems(store);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.back().rfind("error 1021: ", 0), 0u) << problems.back();
}

// References far apart, at the ends of what a reference holds and beyond
// (as a damaged file may store them), are told as stored and in order.
TEST(DamagedFile, StoreCheckTellsReferencesAtEveryDistance) {
  testing::TempFolder folder;
  const std::string path = folder.file("ql1.dat");
  RecordRef alpha = 0, beta = 0, gamma = 0;
  {
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, path)};
    for (const char* name : {"alpha", "beta", "gamma"}) add_note(store, name, name);
    alpha = *find_note(store, "alpha");
    beta = *find_note(store, "beta");
    gamma = *find_note(store, "gamma");
    close_note_store(store);
  }
  const std::string a = std::to_string(alpha), b = std::to_string(beta),
                    g = std::to_string(gamma);
  damage(path, ("UPDATE records SET ref = 4294967295 WHERE ref = " + b + ";" +
                "UPDATE entries SET ref = -70000 WHERE ref = " + g + ";" +
                "INSERT INTO entries(index_id, key, ref) SELECT index_id, CAST('again' AS BLOB), " +
                "4294967295 FROM entries WHERE ref = " + a + ";" +
                "INSERT INTO entries(index_id, key, ref) SELECT index_id, CAST('alpha2' AS BLOB), " +
                "4294967295 FROM entries WHERE ref = " + a)
                   .c_str());
  RecordDatabase db;
  NoteStore store{db, open_note_store_for_reading(db, path)};
  const std::vector<std::string> expected{
      "name \"gamma\" points at record -70000, which is no text of file_chain",
      "name \"beta\" points at record " + b + ", which is no text of file_chain",
      "text record " + g + " has no name",
      "text record 4294967295 has 2 names: \"again\", \"alpha2\"",
  };
  EXPECT_EQ(store_problems(store), expected);
}

}  // namespace
}  // namespace quill
