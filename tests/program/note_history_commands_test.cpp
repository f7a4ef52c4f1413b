// The command lines of the history options, and their refusals: what each
// asks for, a wrong one named, and a write through a name that would be cut
// refused before the store is touched.
#include "note_history_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "note_input.hpp"
#include "note_versions.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::file_bytes;
using testing::TempFolder;
using Args = std::vector<std::string_view>;

// The rows go straight through parse_command_line, so no store is needed. A request is compared
// field by field; a refusal is compared by its kind and its exact message.
TEST(HistoryCommandLine, EachOptionWithItsArgumentsAndAWrongOneNamed) {
  using Kind = CommandLine::Kind;
  struct Case {
    Args args;
    Kind kind;
    // The rows for wrong lines put {} here. The loop leaves a refusal before it looks at the
    // command, so that value is not compared.
    StoreCommand command = StoreCommand::list;
    // One field serves two uses, and kind decides which: the argument of a request, or the
    // complete problem text of a refused line.
    std::string argument_or_problem{};
    std::string second{};
    std::optional<std::int64_t> version{};
  };
  // "--print n --version 12" is expected as the history command carrying version 12, while plain
  // "--print n" stays the print command. The twenty-digit number does not fit in 64 bits and must
  // be refused just like 0 and -1, not wrapped or clamped.
  const Case cases[] = {
      {{"--history", "n"}, Kind::request, StoreCommand::history, "n"},
      {{"--deleted"}, Kind::request, StoreCommand::deleted, ""},
      {{"--forget", "n"}, Kind::request, StoreCommand::forget, "n"},
      {{"--delete", "n"}, Kind::request, StoreCommand::delete_note, "n"},
      {{"--rename", "a", "b"}, Kind::request, StoreCommand::rename, "a", "b"},
      {{"--print", "n", "--version", "12"}, Kind::request, StoreCommand::history, "n", "", 12},
      {{"--restore", "n", "--version", "3"}, Kind::request, StoreCommand::restore, "n", "", 3},
      {{"--print", "n"}, Kind::request, StoreCommand::print, "n"},
      {{"--history"}, Kind::wrong, {}, "--history takes one NAME"},
      {{"--deleted", "x"}, Kind::wrong, {}, "--deleted takes no argument (x)"},
      {{"--delete", ""}, Kind::wrong, {}, "--delete: the name is empty"},
      {{"--rename", "a"}, Kind::wrong, {}, "--rename takes OLD NEW"},
      {{"--rename", "a", "b", "c"}, Kind::wrong, {}, "--rename takes OLD NEW"},
      {{"--rename", "a", ""}, Kind::wrong, {}, "--rename: a name is empty"},
      {{"--restore", "n"}, Kind::wrong, {}, "--restore takes NAME --version N"},
      {{"--restore", "n", "--version"}, Kind::wrong, {}, "--restore takes NAME --version N"},
      {{"--print", "n", "--version"}, Kind::wrong, {}, "--print takes NAME --version N"},
      {{"--print", "n", "--version", "0"},
       Kind::wrong,
       {},
       "--version takes a version number, as --history lists them (0)"},
      {{"--restore", "n", "--version", "-1"},
       Kind::wrong,
       {},
       "--version takes a version number, as --history lists them (-1)"},
      {{"--print", "n", "--version", "99999999999999999999"},
       Kind::wrong,
       {},
       "--version takes a version number, as --history lists them (99999999999999999999)"},
      {{"--print", "", "--version", "1"}, Kind::wrong, {}, "--print: the name is empty"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    ASSERT_EQ(line.kind, c.kind) << shown << line.problem;
    if (c.kind == Kind::wrong) {
      EXPECT_EQ(line.problem, c.argument_or_problem) << shown;
      // A refused line has no request worth comparing, so the remaining checks are for accepted
      // lines.
      continue;
    }
    EXPECT_EQ(line.request.command, c.command) << shown;
    EXPECT_EQ(line.request.argument, c.argument_or_problem) << shown;
    EXPECT_EQ(line.request.second, c.second) << shown;
    EXPECT_EQ(line.request.version, c.version) << shown;
  }
}

TEST(HistoryCommandLine, HelpAndUsageNameEveryOption) {
  for (const std::string& text : {help_text(), usage_text()})
    for (const char* option :
         {"--history NAME", "--print NAME --version N", "--restore NAME --version N", "--deleted",
          "--forget NAME", "--delete NAME", "--rename OLD NEW"})
      EXPECT_NE(text.find(option), std::string::npos) << option;
}

class HistoryRequests : public ::testing::Test {
 protected:
  // The folder behind drive D is made but no database file in it, which lets a test tell whether a
  // request created one.
  void SetUp() override {
    std::filesystem::create_directories(folder.file("D/runo"));
    settings.drives['D'] = folder.file("D");
  }
  // Both streams are emptied first, so an expectation after a run sees the output of that run
  // alone. The return value is the exit code the tests compare.
  int run(StoreRequest request) {
    out.str("");
    err.str("");
    return run_store_request(
        request, settings, [] { return std::optional<std::string>(); }, out, err);
  }
  std::string database() const { return folder.file("D/runo/ql1.dat"); }

  TempFolder folder;
  PlatformSettings settings;
  std::ostringstream out, err;
};

TEST_F(HistoryRequests, NothingIsMadeWhereNoNoteWasEverStored) {
  EXPECT_EQ(run({StoreCommand::history, "n"}), 1);
  // Listing deleted notes where nothing was ever stored succeeds with empty output, while the
  // requests that name a note fail with 1.
  EXPECT_EQ(run({StoreCommand::deleted, ""}), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(run({StoreCommand::delete_note, "n"}), 1);
  EXPECT_EQ(err.str(), "quillery: no note is named \"n\"\n");
  EXPECT_EQ(run({StoreCommand::forget, "n"}), 1);
  StoreRequest restore{StoreCommand::restore, "n"};
  restore.version = 1;
  EXPECT_EQ(run(restore), 1);
  // This holds after all five requests above: neither a refused write nor a read may leave an
  // empty database behind.
  EXPECT_FALSE(std::filesystem::exists(database()));
}

TEST_F(HistoryRequests, AWriteThroughACutNameIsRefusedAndChangesNothing) {
  {
    // The inner block closes the store and destroys the database before the file is read, so the
    // bytes compared later are those of a finished file.
    RecordDatabase db;
    NoteStore store{db, open_note_store(db, database())};
    add_note(store, "twenty bytes exactly", "the note a cut name would reach");
    close_note_store(store);
  }
  const std::string before = file_bytes(database());
  // Its first 20 bytes are exactly the stored name, so a request that silently cut it would reach
  // the real note.
  const std::string longer = "twenty bytes exactly, and more";
  // Here the old name exists and fits, which leaves the overlong new name as the reason to refuse.
  // The next request has the long name on the other side.
  StoreRequest rename_to{StoreCommand::rename, "twenty bytes exactly"};
  rename_to.second = longer;
  StoreRequest rename_from{StoreCommand::rename, longer};
  rename_from.second = "free";
  StoreRequest restore{StoreCommand::restore, longer};
  restore.version = 1;
  for (const StoreRequest& request :
       {StoreRequest{StoreCommand::delete_note, longer}, StoreRequest{StoreCommand::forget, longer},
        restore, rename_to, rename_from}) {
    EXPECT_EQ(run(request), 1) << int(request.command);
    // Dereferencing the refusal also requires that cut_name_refusal has something to say about
    // this name.
    EXPECT_EQ(err.str(), "quillery: " + *cut_name_refusal(longer, stored_name(longer)) +
                             "; nothing was changed\n");
    // Comparing the whole file inside the loop catches any write, even one that leaves the notes
    // looking the same, and ties it to the request that made it.
    EXPECT_EQ(file_bytes(database()), before);
  }
  // A read through it goes on: the note its first 20 bytes name.
  EXPECT_EQ(run({StoreCommand::history, longer}), 0);
  // The remark about the cut name goes to the error stream and the version list to the output, so
  // the list stays free of it.
  EXPECT_NE(err.str().find("is stored as \"twenty bytes exactly\""), std::string::npos)
      << err.str();
  EXPECT_NE(out.str().find("\tsaved\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace quill
