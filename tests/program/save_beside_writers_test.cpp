// Saves in the EDITOR workflow beside another writer: a note changed,
// deleted or made again behind the editor's back is never overwritten
// unseen. The save is stored, and the status line says that the note was
// changed elsewhere and how to see the other text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "note_versions.hpp"
#include "platform/storage/store_lock.hpp"
#include "program_fixture.hpp"

namespace quill::testing {
namespace {

using Notes = std::map<std::string, std::string>;

constexpr const char* prompt_status =
    " Enter RUNO File Name or <Enter> for menu, F10 to execute, <Esc> for main menu";
constexpr const char* editor_status =
    " F1-Help, F7-Aux.Edit(copy), F8-Aux.Edit, F10-Save & Exit, <Esc>-Exit";
constexpr const char* memo_notice =
    " Changed elsewhere while open: saved, other kept: quillery --history memo";

class SaveBesideWritersTest : public ProgramTest {
 public:
  // Another writer's change, made when the keys reach this point: through
  // the run's own database connection, behind the editor's back.
  SaveBesideWritersTest& elsewhere(std::function<void(NoteStore&)> change) {
    look([this, change = std::move(change)] {
      NoteStore other{*dba, dba->open_index(name_index)};
      change(other);
      dba->close_index(other.note_index);
    });
    return *this;
  }
  // The text of every version of the name, oldest first, after the run.
  std::vector<std::string> version_texts(const std::string& name) {
    dba.reset();
    RecordDatabase reader;
    NoteStore store{reader, open_note_store(reader, database_path())};
    std::vector<std::string> texts;
    for (const NoteVersion& version : note_history(store, name))
      texts.push_back(note_version_text(store, name, version.number).value());
    close_note_store(store);
    return texts;
  }
  // Whether one version of the name holds the text.
  bool has_version(const std::string& name, const std::string& text) {
    const std::vector<std::string> texts = version_texts(name);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

void replace_memo(NoteStore& store) {
  replace_note_text(store, *find_note(store, "memo"), "theirs");
}
void delete_memo(NoteStore& store) { remove_note(store, "memo"); }
void make_memo_again(NoteStore& store) {
  remove_note(store, "memo");
  add_note(store, "memo", "theirs");
}
void make_memo(NoteStore& store) { add_note(store, "memo", "theirs"); }

struct ElsewhereCase {
  const char* what;
  bool stored_before;  // memo holds "line one" before the run
  void (*change)(NoteStore&);
  const char* other;  // the other writer's last text, kept as a version
};
void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.what; }

const ElsewhereCase elsewhere_cases[] = {
    {"changed", true, replace_memo, "theirs"},
    {"deleted", true, delete_memo, "line one"},
    {"deleted_and_made_again", true, make_memo_again, "theirs"},
    {"made_while_a_new_note_was_open", false, make_memo, "theirs"},
};

class ChangedElsewhereTest : public SaveBesideWritersTest,
                             public ::testing::WithParamInterface<ElsewhereCase> {
 protected:
  void SetUp() override {
    if (GetParam().stored_before)
      given_notes({{"memo", "line one"}, {"other", "untouched"}});
    else
      given_notes({{"other", "untouched"}});
  }
  std::string mine() const { return GetParam().stored_before ? "mine line one" : "mine "; }
};

TEST_P(ChangedElsewhereTest, F10StoresThisTextAndThePromptSaysSo) {
  std::string at_prompt, after_a_key, prompt_row;
  type(" ").type(menu_editor).type("memo<cr>mine ");
  elsewhere(GetParam().change);
  type("<f10>");
  look([&] {
    at_prompt = status_text();
    prompt_row = row(11).substr(11, 31);
  });
  type("x");
  look([&] { after_a_key = status_text(); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(prompt_row, "What File do you want to edit? ");
  EXPECT_EQ(at_prompt, memo_notice);
  EXPECT_EQ(after_a_key, memo_notice);  // it stands while that prompt is up
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", mine()}, {"other", "untouched"}}));
  EXPECT_TRUE(has_version("memo", GetParam().other));
}

TEST_P(ChangedElsewhereTest, F2StoresThisTextAndTheEditorSaysSoUntilTheNextKey) {
  std::string after_f2, header_after_f2, after_a_key;
  type(" ").type(menu_editor).type("memo<cr>mine ");
  elsewhere(GetParam().change);
  type("<f2>");
  look([&] {
    after_f2 = status_text();
    header_after_f2 = row(1);
  });
  type("<end>");
  look([&] { after_a_key = status_text(); });
  // A later save starts from what F2 stored: no other writer since.
  type("more<f10>");
  look([&] { EXPECT_EQ(status_text(), prompt_status); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(after_f2, memo_notice);
  EXPECT_NE(header_after_f2.find("memo  Saved"), std::string::npos) << header_after_f2;
  EXPECT_EQ(after_a_key, editor_status);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", mine() + "more"}, {"other", "untouched"}}));
  EXPECT_TRUE(has_version("memo", GetParam().other));
}

INSTANTIATE_TEST_SUITE_P(Editor, ChangedElsewhereTest, ::testing::ValuesIn(elsewhere_cases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SaveBesideWritersTest, AnUnchangedTextWritesNothingOverTheOtherWritersText) {
  given_notes({{"memo", "line one"}});
  type(" ").type(menu_editor).type("memo<cr><end>");
  elsewhere(replace_memo);
  type("<f2>");
  look([&] { EXPECT_EQ(status_text(), editor_status); });
  type("<f10>");
  look([&] { EXPECT_EQ(status_text(), prompt_status); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "theirs"}}));
}

TEST_F(SaveBesideWritersTest, ASaveFromTheListNamesTheNoteAsStored) {
  given_notes({{"it's a note", "line one"}});
  type(" ").type(menu_editor).type("<cr><cr>mine ");
  elsewhere([](NoteStore& store) {
    replace_note_text(store, *find_note(store, "it's a note"), "theirs");
  });
  type("<f10>");
  look([&] {
    EXPECT_EQ(status_text(),
              " Changed elsewhere while open, both kept: quillery --history 'it'\\''s a note'");
  });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notes_on_disk(), (Notes{{"it's a note", "mine line one"}}));
}

// Another program holding the store lock (a child process here) until it
// is told to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      try {
        StoreLock lock = lock_store_file(path);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
      } catch (...) {
        ::_exit(1);  // the parent sees the lock was never held
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { let_go(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return pid_; }
  void let_go() {
    if (release_ < 0) return;
    ::close(release_);
    release_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Another program holding the store lock at F10: the editor stays open with
// the text, the status line names the holder, and F10 once it has let go
// stores the text. Where a writer holds the lock for the whole of its run,
// no other writer can take it while the screens run, and this is skipped.
TEST_F(SaveBesideWritersTest, AStoreHeldAtF10KeepsTheTextAndF10TriesAgain) {
  given_notes({{"memo", "line one"}});
  {
    RecordDatabase probe;
    probe.open_database(database_path());
    if (!try_lock_store_file(database_path()))
      GTEST_SKIP() << "a writer holds the store lock for the whole of its run";
  }
  std::unique_ptr<LockHolder> holder;
  pid_t holder_pid = -1;
  std::string status_while_held;
  bool editor_open = false;
  type(" ").type(menu_editor).type("memo<cr>mine ");
  look([&] {
    holder = std::make_unique<LockHolder>(database_path());
    ASSERT_TRUE(holder->held());
    holder_pid = holder->pid();
  });
  type("<f10>");
  look([&] {
    status_while_held = status_text();
    editor_open = screen.current_window() == 1 && !screen.is_open(81);
    holder->let_go();
  });
  type("<f10>");
  look([&] { EXPECT_EQ(status_text(), prompt_status); });
  type("<esc>").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(status_while_held.starts_with(" Not saved: notes in use by ")) << status_while_held;
  EXPECT_NE(status_while_held.find("(process " + std::to_string(holder_pid)), std::string::npos)
      << status_while_held;
  EXPECT_TRUE(status_while_held.ends_with("; F10 tries again")) << status_while_held;
  EXPECT_TRUE(editor_open);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "mine line one"}}));
}

}  // namespace
}  // namespace quill::testing
