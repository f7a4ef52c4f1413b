// quillery --edit NAME: which editor runs, on what file, and what is stored
// after it. The editors here are small shell scripts.
#include "note_edit_command.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "command_line.hpp"
#include "note_store.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/rescue.hpp"
#include "platform/storage/record_db.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;
using Notes = std::map<std::string, std::string>;

TEST(EditCommand, TheEditorIsVisualThenEditorThenVi) {
  struct Case {
    const char* visual;
    const char* editor;
    std::string chosen;
  };
  const Case cases[] = {
      {"nano -w", "ed", "nano -w"},
      {nullptr, "emacs -nw", "emacs -nw"},
      {"", "ed", "ed"},
      {"", "", "vi"},
      {nullptr, nullptr, "vi"},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen_editor(c.visual, c.editor), c.chosen);
  EXPECT_EQ(edit_folder("/var/tmp/me"), "/var/tmp/me");
  EXPECT_EQ(edit_folder(""), "/tmp");
  EXPECT_EQ(edit_folder(nullptr), "/tmp");
}

// The wait status of a child that ends as body makes it end.
int status_of(void (*body)()) {
  const pid_t pid = ::fork();
  if (pid == 0) body();
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(EditCommand, HowTheEditorFailedIsSaid) {
  EXPECT_EQ(editor_failure(status_of([] { ::_exit(0); })), std::nullopt);
  EXPECT_EQ(editor_failure(status_of([] { ::_exit(3); })), "ended with status 3");
  EXPECT_EQ(editor_failure(status_of([] {
              ::signal(SIGTERM, SIG_DFL);
              ::raise(SIGTERM);
              ::_exit(0);
            })),
            "was ended by signal " + std::to_string(SIGTERM));
}

TEST(EditCommand, TheCommandLineTakesOneName) {
  using Args = std::vector<std::string_view>;
  const CommandLine line = parse_command_line(Args{"--edit", "memo"});
  EXPECT_EQ(line.kind, CommandLine::Kind::request);
  EXPECT_EQ(line.request.command, StoreCommand::edit);
  EXPECT_EQ(line.request.argument, "memo");
  EXPECT_EQ(parse_command_line(Args{"--edit"}).problem, "--edit takes one NAME");
  EXPECT_EQ(parse_command_line(Args{"--edit", ""}).problem, "--edit: the name is empty");
  EXPECT_EQ(parse_command_line(Args{"--edit", "a", "b"}).problem, "--edit takes one NAME");
  EXPECT_NE(usage_text().find("quillery --edit NAME"), std::string::npos);
  EXPECT_NE(help_text().find("--edit NAME"), std::string::npos);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A store on drive D: of a temporary folder, an editor script, and a
// folder of its own for the file to edit.
class EditRun : public ::testing::Test {
 protected:
  EditRun() {
    fs::create_directories(folder.file("d/runo"));
    fs::create_directories(folder.file("tmp"));
    settings.drives['D'] = folder.file("d");
  }
  std::string database() const { return folder.file("d/runo/ql1.dat"); }

  void given_notes(const Notes& notes) {
    RecordDatabase dba;
    NoteStore store{dba, open_note_store(dba, database())};
    for (const auto& [name, text] : notes) add_note(store, name, text);
    close_note_store(store);
  }
  Notes notes() const {
    Notes all;
    if (!fs::exists(database())) return all;
    RecordDatabase dba;
    NoteStore store{dba, open_note_store_for_reading(dba, database())};
    IndexWalk walk = walk_index(store);
    while (auto entry = walk.next()) all[entry->first] = read_note_text(store, entry->second);
    close_note_store(store);
    return all;
  }
  // The editor: a shell script with this body, its file as "$1".
  std::string editor(const std::string& body) const {
    const std::string path = folder.file("editor.sh");
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
  }
  int edit(const std::string& name, const std::string& editor_path) {
    const ScopedEnv visual("VISUAL", nullptr);
    const ScopedEnv chosen("EDITOR", editor_path);
    const ScopedEnv temp("TMPDIR", folder.file("tmp"));
    std::ostringstream said;
    const int status = edit_note_command(name, settings, said);
    err = said.str();
    return status;
  }
  bool nothing_left_to_edit() const { return fs::is_empty(folder.file("tmp")); }
  std::vector<std::string> rescue_files() const {
    std::vector<std::string> paths;
    for (const RescueFile& file : list_rescue_files(folder.file("d/runo")))
      paths.push_back(file.path);
    return paths;
  }

  TempFolder folder;
  PlatformSettings settings;
  std::string err;
};

// The editor gets the note's text as UTF-8 in an owner-only file of its
// own, which is gone afterwards.
TEST_F(EditRun, TheEditorSeesTheTextInUtf8InAPrivateFile) {
  given_notes({{"memo", "caf\x82 \x15 tab\there\n"}});
  const std::string seen = folder.file("seen");
  EXPECT_EQ(edit("memo", editor("cp \"$1\" " + seen + "; stat -c %a \"$1\" >" + seen +
                                ".mode; echo \"$1\" >" + seen + ".path")),
            0);
  EXPECT_EQ(file_text(seen), "caf\xc3\xa9 \xc2\xa7 tab\there\n");
  EXPECT_EQ(file_text(seen + ".mode"), "600\n");
  EXPECT_EQ(fs::path(file_text(seen + ".path")).parent_path(), fs::path(folder.file("tmp")));
  EXPECT_TRUE(nothing_left_to_edit());
  EXPECT_EQ(err, "");
}

struct EditCase {
  const char* what;
  Notes before;
  const char* name;
  const char* script;  // the editor's body
  int status;
  Notes after;
  const char* said;  // a part of what was said; "" for nothing at all
  bool rescued;      // the edited text is kept in a rescue file
};
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

const EditCase edit_cases[] = {
    {"changed",
     {{"memo", "old"}},
     "memo",
     "printf 'new\\r\\nline' >\"$1\"",
     0,
     {{"memo", "new\nline"}},
     "",
     false},
    {"emptied", {{"memo", "old"}}, "memo", ": >\"$1\"", 0, {{"memo", ""}}, "", false},
    {"unchanged", {{"memo", "old"}}, "memo", "true", 0, {{"memo", "old"}}, "", false},
    {"written back the same",
     {{"memo", "old"}},
     "memo",
     "printf old >\"$1\"",
     0,
     {{"memo", "old"}},
     "",
     false},
    {"a new name",
     {{"memo", "old"}},
     "fresh",
     "printf 'made here' >\"$1\"",
     0,
     {{"memo", "old"}, {"fresh", "made here"}},
     "",
     false},
    {"a new name left empty", {{"memo", "old"}}, "fresh", "true", 0, {{"memo", "old"}}, "", false},
    {"a character 437 lacks",
     {},
     "memo",
     "printf 'sm\\303\\270rrebr\\303\\270d' >\"$1\"",
     0,
     {{"memo",
       "sm"
       "orrebr"
       "od"}},
     "2 characters",
     false},
    {"failed after a change",
     {{"memo", "old"}},
     "memo",
     "echo more >>\"$1\"; exit 3",
     1,
     {{"memo", "old"}},
     "the editor ",
     true},
    {"failed unchanged",
     {{"memo", "old"}},
     "memo",
     "exit 1",
     1,
     {{"memo", "old"}},
     "ended with status 1; nothing was changed\n",
     false},
    {"killed",
     {{"memo", "old"}},
     "memo",
     "echo more >>\"$1\"; kill -KILL $$",
     1,
     // The shell between says 137, or passes the signal on where it runs
     // the editor in its place.
     {{"memo", "old"}},
     "; nothing was changed (unsaved text kept in ",
     true},
    {"a name cut by the index",
     {{"memo", "old"}},
     "2026-12-01-meeting-notes-alpha",
     "printf ran >\"$1\"",
     1,
     {{"memo", "old"}},
     "is longer than 20 bytes and would be stored as \"2026-12-01-meeting-n\", which may name "
     "another note; give that name to write this one; nothing was changed\n",
     false},
};

class EditCaseTest : public EditRun, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCaseTest, StoresWhatChangedAndNothingElse) {
  const EditCase& c = GetParam();
  if (!c.before.empty()) given_notes(c.before);
  EXPECT_EQ(edit(c.name, editor(c.script)), c.status) << err;
  EXPECT_EQ(notes(), c.after);
  if (std::string(c.said).empty())
    EXPECT_EQ(err, "");
  else
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  const auto rescued = rescue_files();
  ASSERT_EQ(rescued.size(), c.rescued ? 1u : 0u);
  if (c.rescued) {
    EXPECT_EQ(file_text(rescued[0]), cp437::to_utf8(c.before.at(c.name)) + "more\n");
    EXPECT_NE(err.find(rescued[0]), std::string::npos) << err;
  }
  EXPECT_TRUE(nothing_left_to_edit());
}

INSTANTIATE_TEST_SUITE_P(EditCommand, EditCaseTest, ::testing::ValuesIn(edit_cases),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// A name the index cuts runs no editor at all.
TEST_F(EditRun, ACutNameRunsNothing) {
  const std::string ran = folder.file("ran");
  EXPECT_EQ(edit("abcdefghijklmnopqrstu", editor("touch " + ran)), 1);
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_FALSE(fs::exists(database()));
}

// A request to stop while the editor runs goes on to the editor; nothing
// is stored, the text it changed is kept, and the status is 128 + TERM.
TEST_F(EditRun, ASignalToStopWhileTheEditorRunsStoresNothing) {
  given_notes({{"memo", "old"}});
  const std::string body =
      "echo more >>\"$1\"; kill -TERM " + std::to_string(::getpid()) + "; sleep 0.2";
  EXPECT_EQ(edit("memo", editor(body)), 128 + SIGTERM);
  EXPECT_EQ(notes(), (Notes{{"memo", "old"}}));
  EXPECT_NE(err.find("stopped by signal " + std::to_string(SIGTERM) +
                     " while the editor ran; nothing was changed (unsaved text kept in "),
            std::string::npos)
      << err;
  ASSERT_EQ(rescue_files().size(), 1u);
  EXPECT_EQ(file_text(rescue_files()[0]), "oldmore\n");
  // The program's own answer to the signal is back as it was.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// $VISUAL comes before $EDITOR, and the editor's words are split as the
// shell splits them.
TEST_F(EditRun, VisualComesFirstAndItsWordsAreTheShells) {
  given_notes({{"memo", "old"}});
  const std::string script = editor("printf '%s' \"$1\" >/dev/null; printf \"$2\" >\"$3\"");
  const ScopedEnv visual("VISUAL", script + " ignored 'from visual'");
  const ScopedEnv chosen("EDITOR", "false");
  const ScopedEnv temp("TMPDIR", folder.file("tmp"));
  std::ostringstream said;
  EXPECT_EQ(edit_note_command("memo", settings, said), 0) << said.str();
  EXPECT_EQ(notes(), (Notes{{"memo", "from visual"}}));
}

}  // namespace
}  // namespace quill
