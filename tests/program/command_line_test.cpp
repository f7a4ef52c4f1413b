// The command-line options: what a command line asks for, file names for the
// export of every note, notes through UTF-8 and back, and the store check.
#include "command_line.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "note_commands.hpp"
#include "note_export_all.hpp"
#include "note_input.hpp"
#include "platform/base/cp437.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::file_bytes;
using testing::TempFolder;
using Args = std::vector<std::string_view>;

// Each row goes through parse_command_line and is compared in stages: the kind first, then the
// problem text of a wrong line or the command and argument of a request. A new option needs at
// least a row for its good form and one for each way its argument can be wrong.
TEST(CommandLineParse, EachOptionWithItsArgumentAndAWrongOneNamed) {
  using Kind = CommandLine::Kind;
  struct Case {
    Args args;
    Kind kind;
    // Set in the request rows only. The loop dereferences it without asking, so a request row must
    // name its command.
    std::optional<StoreCommand> command;
    // One column with two meanings: the expected argument in a request row, the exact problem text
    // in a wrong row. In rows for screens, help and version it is not compared at all.
    std::string argument_or_problem;
  };
  // The rows pin down how strictly words are taken. After --print the next word is a name even
  // when it reads "--list", while --list looks at what follows and refuses anything but --null. A
  // raw escape byte in an unknown option must come back spelled out as the four characters \x1b,
  // so the problem text can be shown on a terminal without acting on it.
  const Case cases[] = {
      {{}, Kind::screens, std::nullopt, ""},
      {{"--list"}, Kind::request, StoreCommand::list, ""},
      {{"--check"}, Kind::request, StoreCommand::check, ""},
      {{"--rescued"}, Kind::request, StoreCommand::rescued, ""},
      {{"--print", "Alpha"}, Kind::request, StoreCommand::print, "Alpha"},
      {{"--import", "a b"}, Kind::request, StoreCommand::import, "a b"},
      {{"--replace", "a"}, Kind::request, StoreCommand::replace, "a"},
      {{"--append", "inbox"}, Kind::request, StoreCommand::append, "inbox"},
      {{"--export-all", "out"}, Kind::request, StoreCommand::export_all, "out"},
      {{"--import-all", "in"}, Kind::request, StoreCommand::import_all, "in"},
      {{"--backup", "copy.dat"}, Kind::request, StoreCommand::backup, "copy.dat"},
      {{"--print", "--list"},
       Kind::request,
       StoreCommand::print,
       "--list"},  // a name may look like an option
      {{"--salvage", "saved"}, Kind::request, StoreCommand::salvage, "saved"},
      {{"--recover", "r.txt"}, Kind::request, StoreCommand::recover, "r.txt"},
      {{"--recover"}, Kind::wrong, std::nullopt, "--recover takes one PATH"},
      {{"--recover", ""}, Kind::wrong, std::nullopt, "--recover: the PATH is empty"},
      {{"--search", "note"}, Kind::request, StoreCommand::search, "note"},
      {{"--search", ""}, Kind::request, StoreCommand::search, ""},  // as at the prompt
      {{"--search", "--fuzzy"}, Kind::request, StoreCommand::search, "--fuzzy"},
      {{"--search", "a", "b"}, Kind::request, StoreCommand::search, "a"},  // and "b"
      {{"--search", "a", "-"}, Kind::request, StoreCommand::search, "a"},  // "-" is a word
      {{"--search"}, Kind::wrong, std::nullopt, "--search takes at least one WORD"},
      {{"--search", "a", "--fuzzy", "--fuzzy"}, Kind::wrong, std::nullopt,
       "--search: --fuzzy is given twice"},
      {{"--search", "a", "-i", "--ignore-case"}, Kind::wrong, std::nullopt,
       "--search: --ignore-case is given twice"},
      {{"--search", "a", "--fuzy"}, Kind::wrong, std::nullopt,
       "--search: unknown option --fuzy (it takes --fuzzy, --names, --ignore-case and --null "
       "after the words)"},
      {{"--search", "a", "-z"}, Kind::wrong, std::nullopt,
       "--search: unknown option -z (it takes --fuzzy, --names, --ignore-case and --null after "
       "the words)"},
      {{"--search", "a", "--names", "b"}, Kind::wrong, std::nullopt,
       "--search: the words go before the options (b)"},
      {{"--list", "--null"}, Kind::request, StoreCommand::list, ""},
      {{"--list", "-0", "x"}, Kind::wrong, std::nullopt, "--list takes only --null (x)"},
      {{"--store", "b.dat", "--print", "x"}, Kind::request, StoreCommand::print, "x"},
      {{"--store", "b.dat", "--help"}, Kind::help, std::nullopt, ""},
      {{"--store"}, Kind::wrong, std::nullopt, "--store takes one FILE, then an option"},
      {{"--store", ""}, Kind::wrong, std::nullopt, "--store: the FILE is empty"},
      {{"--store", "b.dat"}, Kind::wrong, std::nullopt,
       "--store FILE goes before an option, which it makes work on FILE (say --store b.dat "
       "--list)"},
      {{"--store", "a", "--store", "b", "--list"}, Kind::wrong, std::nullopt,
       "--store is given twice"},
      {{"--store", "b.dat", "--lst"}, Kind::wrong, std::nullopt, "unknown option --lst"},
      {{"--list", "--store", "b.dat"}, Kind::wrong, std::nullopt,
       "--list takes only --null (--store)"},
      {{"--salvage"}, Kind::wrong, std::nullopt, "--salvage takes one DIR"},
      {{"--sync"}, Kind::request, StoreCommand::sync, ""},  // runo.sys's sync_folder
      {{"--sync", "notes-git"}, Kind::request, StoreCommand::sync, "notes-git"},
      {{"--sync", "a", "b"}, Kind::wrong, std::nullopt, "--sync takes one DIR at most"},
      {{"--sync", ""}, Kind::wrong, std::nullopt, "--sync: the DIR is empty"},
      {{"--help"}, Kind::help, std::nullopt, ""},
      {{"-h"}, Kind::help, std::nullopt, ""},
      {{"--version"}, Kind::version, std::nullopt, ""},
      {{"--list", "extra"}, Kind::wrong, std::nullopt, "--list takes only --null (extra)"},
      {{"--print"}, Kind::wrong, std::nullopt, "--print takes one NAME"},
      {{"--print", "groceries", "extra"}, Kind::wrong, std::nullopt, "--print takes one NAME"},
      {{"--import", ""}, Kind::wrong, std::nullopt, "--import: the name is empty"},
      {{"--backup", ""}, Kind::wrong, std::nullopt, "--backup: the FILE is empty"},
      {{"--export"}, Kind::wrong, std::nullopt, "unknown option --export"},
      {{"-x"}, Kind::wrong, std::nullopt, "unknown option -x"},
      {{"-\x1b[2J"}, Kind::wrong, std::nullopt, "unknown option -\\x1b[2J"},
      {{"--help", "me"}, Kind::wrong, std::nullopt, "--help takes no argument (me)"},
      {{"list"},
       Kind::wrong,
       std::nullopt,
       "unexpected argument list (the program takes options only; see --help)"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    // A wrong kind ends the whole test, later rows included, because the fields compared below
    // mean something only for the expected kind.
    ASSERT_EQ(line.kind, c.kind) << shown;
    if (c.kind == Kind::wrong) {
      // The message is compared whole, so rewording a problem in the parser means changing its row
      // here too.
      EXPECT_EQ(line.problem, c.argument_or_problem) << shown;
    }
    // Wrong lines have been checked by now, and screens, help and version carry no command to
    // compare. For "--store b.dat --help" this means that only the kind is tested.
    if (c.kind != Kind::request) continue;
    EXPECT_EQ(line.request.command, *c.command) << shown;
    EXPECT_EQ(line.request.argument, c.argument_or_problem) << shown;
  }
}

// The switches may follow the words in either order and must give the same request. In the last
// row the first "--fuzzy" is the word searched for and only the second is a switch, so fuzzy is
// true and the pair does not count as given twice.
TEST(CommandLineParse, SearchStyleAndReportInEitherOrder) {
  struct Case {
    Args args;
    // The defaults let a row leave out its last columns: {"--search", "w", "-i"} sets only the
    // first three flags and so also expects null_ends false and no further words.
    bool fuzzy, names, ignore_case = false, null_ends = false;
    std::vector<std::string> more_words = {};
  };
  const Case cases[] = {
      {{"--search", "w"}, false, false},
      {{"--search", "w", "--fuzzy"}, true, false},
      {{"--search", "w", "--names"}, false, true},
      {{"--search", "w", "--names", "--fuzzy"}, true, true},
      {{"--search", "w", "--fuzzy", "--names"}, true, true},
      {{"--search", "w", "-i"}, false, false, true},
      {{"--search", "w", "x", "--null", "--ignore-case"}, false, false, true, true, {"x"}},
      {{"--search", "w", "x", "y", "-0", "--names"}, false, true, false, true, {"x", "y"}},
      {{"--search", "--fuzzy", "--fuzzy"}, true, false},  // the first word is taken as it is
  };
  for (const auto& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    // The label gives the number of arguments, which several rows share; the problem text beside
    // it tells why a line was refused.
    ASSERT_EQ(line.kind, CommandLine::Kind::request) << c.args.size() << line.problem;
    EXPECT_EQ(line.request.fuzzy, c.fuzzy) << c.args.size();
    EXPECT_EQ(line.request.names, c.names) << c.args.size();
    EXPECT_EQ(line.request.ignore_case, c.ignore_case) << c.args.size();
    EXPECT_EQ(line.request.null_ends, c.null_ends) << c.args.size();
    EXPECT_EQ(line.request.more_words, c.more_words) << c.args.size();
    EXPECT_TRUE(line.store_file.empty());
  }
  // With --store in front, the FILE goes to store_file and the rest is parsed as a search of its
  // own. Only "b" may land in more_words, since "a" is the first word and belongs in the argument.
  const CommandLine named = parse_command_line({"--store", "copy.dat", "--search", "a", "b"});
  ASSERT_EQ(named.kind, CommandLine::Kind::request);
  EXPECT_EQ(named.store_file, "copy.dat");
  EXPECT_EQ(named.request.more_words, std::vector<std::string>{"b"});
}

// The options are looked for as plain text, so "--print NAME" must stand in the help with just
// that spacing and argument word. The list is kept by hand: a new option is checked only once it
// is added here.
TEST(StoreRequest, HelpNamesEveryOption) {
  const std::string help = help_text();
  for (const char* option :
       {"--list", "--print NAME", "--import NAME", "--replace NAME", "--append NAME",
        "--export-all DIR", "--import-all DIR", "--backup FILE", "--check", "--rescued",
        "--search WORD...", "--fuzzy", "--names", "--ignore-case", "-i", "--null", "-0",
        "--salvage DIR", "--store FILE", "--list [--null]", "--recover PATH", "--sync [DIR]"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // rfind with position 0 tries a match at the very start only, so it gives 0 when the help begins
  // with the usage text and npos when that text stands further down.
  EXPECT_EQ(help.rfind(usage_text(), 0), 0u);
}

// A slash becomes "_", and a name that is empty or begins with a dot gets a "_" in front. So
// "../../x" turns into ".._.._x", then "_.._.._x", and with the ending "_.._.._x.txt".
TEST(ExportFileName, SafeInsideTheFolder) {
  struct Case {
    std::string_view name;
    // Tells apart notes whose names give the same file name: 1 adds nothing, while 2 puts "-2"
    // before the ending.
    int number;
    std::string_view file;
  };
  const Case cases[] = {
      {"Alpha", 1, "Alpha.txt"},
      {"a b", 1, "a b.txt"},
      {"a/b", 1, "a_b.txt"},
      {"../../x", 1, "_.._.._x.txt"},
      {"..", 1, "_...txt"},
      {".", 1, "_..txt"},
      {".hidden", 1, "_.hidden.txt"},
      {"/etc/passwd", 1, "_etc_passwd.txt"},
      {"", 1, "_.txt"},
      {"caf\u00e9", 1, "caf\u00e9.txt"},
      {"a_b", 2, "a_b-2.txt"},
      {"a_b", 12, "a_b-12.txt"},
  };
  for (const auto& c : cases) {
    const std::string file = export_file_name(c.name, c.number);
    EXPECT_EQ(file, c.file) << c.name;
    // These two rules are checked apart from the exact names, so they also hold for a row whose
    // expected name was written wrongly: without a slash the file cannot land in another folder,
    // and without a leading dot it can be neither "." nor "..".
    EXPECT_EQ(file.find('/'), std::string::npos) << c.name;
    EXPECT_NE(file[0], '.') << c.name;
  }
}

// Gives each test a new folder and an open, empty store in it. The members are built in the order
// they stand: path needs folder, and store needs db, so they cannot be reordered freely.
class StoreCommandsTest : public ::testing::Test {
 protected:
  // The 0 that store starts with is only a placeholder; the note functions need the index that
  // opening returns. A test that closes the store and opens it again must set note_index anew in
  // the same way.
  void SetUp() override { store.note_index = open_note_store(db, path); }

  TempFolder folder;
  std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  NoteStore store{db, 0};
};

// Every byte but NUL, so that the trip out through UTF-8 and back is tried
// for each of them.
std::string every_byte_but_nul() {
  std::string bytes;
  // The counter is an int because an unsigned char would go from 255 back to 0 and the loop would
  // not end. The result has 255 bytes.
  for (int b = 1; b < 256; ++b) bytes += char(b);
  return bytes;
}

// Follows a note through the whole trip: stored bytes, printed UTF-8, bytes again, and a write of
// those bytes over the same note.
TEST_F(StoreCommandsTest, PrintThenImportGivesBackTheSameBytes) {
  const std::string text = every_byte_but_nul() + "\n\tend";
  add_note(store, "all bytes", text);
  std::ostringstream printed;
  ASSERT_TRUE(print_note(store, "all bytes", printed));
  EXPECT_EQ(printed.str(), cp437::to_utf8(text));
  // Tabs and line feeds stay as they are; no other control byte reaches the
  // output.
  for (const char c : printed.str())
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') << int(c);

  // Printing shows control bytes as symbols, and keep_symbols turns those symbols back into the
  // bytes they stand for. A replaced count of 0 means that each character found its byte.
  const cp437::Cp437Text back = cp437::from_utf8(printed.str(), /*keep_symbols=*/true);
  EXPECT_EQ(back.replaced, 0u);
  // The outcome is itself the comparison: a single byte changed on the way would make this
  // "replaced" instead of "unchanged".
  EXPECT_EQ(write_note(store, WriteMode::replace, "all bytes", back.bytes),
            WriteOutcome::unchanged);
  EXPECT_EQ(read_note_text(store, *find_note(store, "all bytes")), text);
  EXPECT_EQ(collect_note_names(store).size(), 1u);
}

TEST_F(StoreCommandsTest, NamesListOneALineAndComeBackAsTheSameBytes) {
  // The line feed inside a name is the hard case. Unlike one in a note's text it must be written
  // as a symbol, or getline would split that name in two and seven names would come back instead
  // of six.
  const std::vector<std::string> names{"Alpha",     "Zeta",       "alpha",
                                       "tab\there", "line\nfeed", "\x01\x7F\x82\xFF"};
  for (const auto& name : names) add_note(store, name, "text of " + name);
  std::ostringstream listed;
  list_notes(store, listed);
  std::istringstream lines(listed.str());
  std::vector<std::string> back;
  for (std::string line; std::getline(lines, line);)
    back.push_back(cp437::from_utf8(line, /*keep_symbols=*/true).bytes);
  EXPECT_EQ(back, collect_note_names(store));  // index order, one line each
  for (const auto& name : back) EXPECT_TRUE(find_note(store, name)) << name;
}

// The name "twenty bytes exactly" is 20 bytes long, so anything added after it is cut off and
// finds the same note, for reading and for writing.
TEST_F(StoreCommandsTest, NamesCountByTheirFirstTwentyBytes) {
  add_note(store, "twenty bytes exactly", "first");
  std::ostringstream out;
  EXPECT_TRUE(print_note(store, "twenty bytes exactly and then some", out));
  EXPECT_EQ(out.str(), "first");
  // With 19 bytes there is nothing to cut, and a name that is merely the beginning of a stored one
  // does not match it.
  EXPECT_FALSE(print_note(store, "twenty bytes exactl", out));
  EXPECT_EQ(write_note(store, WriteMode::replace, "twenty bytes exactly, longer", "second"),
            WriteOutcome::replaced);
  // Still one name: the longer one replaced the text of the existing note and made no second
  // entry.
  EXPECT_EQ(collect_note_names(store), (std::vector<std::string>{"twenty bytes exactly"}));
}

TEST_F(StoreCommandsTest, WritesMakeReplaceOrAppendOnlyAsAsked) {
  add_note(store, "b", "one");
  add_note(store, "a", "two");
  struct Case {
    WriteMode mode;
    std::string_view name, text;
    WriteOutcome outcome;
  };
  // The rows run in order on one store, and each builds on those before. The second "ONE" is
  // unchanged only because the first was stored. Note "a" grows from "two" to "two\nmore", then
  // "two\nmore\nlast\n", then "two\nmore\nlast\nend": a line feed goes in between only when the
  // text does not already end with one.
  const Case cases[] = {
      {WriteMode::create, "c", "three", WriteOutcome::added},
      {WriteMode::create, "b", "taken", WriteOutcome::exists},
      {WriteMode::replace, "b", "ONE", WriteOutcome::replaced},
      {WriteMode::replace, "b", "ONE", WriteOutcome::unchanged},
      {WriteMode::replace, "d", "none", WriteOutcome::missing},
      {WriteMode::append, "a", "more", WriteOutcome::appended},  // a line feed between
      {WriteMode::append, "a", "last\n", WriteOutcome::appended},
      {WriteMode::append, "a", "end", WriteOutcome::appended},  // no second line feed
      {WriteMode::append, "e", "new", WriteOutcome::added},
  };
  for (const Case& c : cases)
    EXPECT_EQ(write_note(store, c.mode, c.name, c.text), c.outcome) << c.name << " " << c.text;
  std::vector<std::string> chain;
  auto records = db.list_chain_records(text_chain);
  while (auto record = records->next()) chain.push_back(record->text);
  // The chain keeps the order in which the notes were first added (b, a, c, e), not the order of
  // names, and a replaced or longer text keeps its place. Four records also show that the exists
  // and missing outcomes left no text behind.
  EXPECT_EQ(chain, (std::vector<std::string>{"ONE", "two\nmore\nlast\nend", "three", "new"}));
  // Each write is on disk at once.
  close_note_store(store);
  // Opening again after the close reads the file afresh, so the text found is what was written and
  // not what the database still held in memory.
  store.note_index = open_note_store_for_reading(db, path);
  EXPECT_EQ(read_note_text(store, *find_note(store, "c")), "three");
}

TEST_F(StoreCommandsTest, AnAppendBeyondTheLimitChangesNothing) {
  // The text has no line feed at its end, so an append costs one byte more than its own length.
  // "yy" would come to limit - 2 + 1 + 2, one over the limit; "y" comes to the limit exactly and
  // is taken.
  add_note(store, "big", std::string(note_text_limit - 2, 'x'));
  EXPECT_EQ(write_note(store, WriteMode::append, "big", "yy"), WriteOutcome::too_long);
  // The unchanged size shows that a refused append leaves nothing behind, not even the joining
  // line feed.
  EXPECT_EQ(read_note_text(store, *find_note(store, "big")).size(), note_text_limit - 2);
  EXPECT_EQ(write_note(store, WriteMode::append, "big", "y"), WriteOutcome::appended);
}

TEST(NoteInput, LineEndsNamesAndTheLimit) {
  EXPECT_EQ(with_line_feeds("Title\r\nline\r\n"), "Title\nline\n");
  // A carriage return with a line feed after it counts as one line end, and one standing alone
  // counts too. After "b" come a lone one and a pair, which give two line feeds; after "c" come a
  // line feed and a lone carriage return, which give two more.
  EXPECT_EQ(with_line_feeds("a\rb\r\r\nc\n\r"), "a\nb\n\nc\n\n");
  EXPECT_EQ(stored_text("caf\u00e9\r\n").bytes, "caf\x82\n");
  // Line ends must be settled while the text is still UTF-8. If the characters became bytes first,
  // this note sign would be a 13 and then be taken for a line end.
  EXPECT_EQ(stored_text("\u266a").bytes, "\r");  // the glyph of 13 is a byte, not a line end

  const StoredName long_name = stored_name("2026-12-01-meeting-notes-alpha");
  EXPECT_EQ(long_name.bytes, "2026-12-01-meeting-n");
  EXPECT_TRUE(long_name.shortened);
  EXPECT_NE(stored_name_notice("2026-12-01-meeting-notes-alpha", long_name)
                .find("is stored as \"2026-12-01-meeting-n\" (only its first 20 bytes count)"),
            std::string::npos);
  const StoredName foreign = stored_name("\u65e5\u672c");
  EXPECT_EQ(foreign.bytes, "??");
  // Counted by character, not by byte: each of the two takes three bytes in UTF-8 but becomes one
  // "?".
  EXPECT_EQ(foreign.replaced, 2u);
  // The letter shrinks from two UTF-8 bytes to one stored byte, yet nothing is lost, so this is no
  // difference to tell the user about.
  EXPECT_FALSE(stored_name("caf\u00e9").differs());

  // Standard input is read to the limit and one byte more, never further.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Eight bytes fit into the pipe's buffer, so this write returns although nobody is reading yet.
  ASSERT_EQ(::write(pipe_ends[1], "12345678", 8), 8);
  ::close(pipe_ends[1]);
  // An input longer than the limit gives no value at all, not a shortened one. To learn that it is
  // longer, the reader has to take a fifth byte.
  EXPECT_FALSE(read_at_most(pipe_ends[0], 4, "pipe"));
  char rest[8];
  // Of the 8 bytes, 4 and the one extra are gone, which leaves 3. More bytes taken than that would
  // show here as a smaller count.
  EXPECT_EQ(::read(pipe_ends[0], rest, sizeof rest), 3);
  ::close(pipe_ends[0]);
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "1234", 4), 4);
  ::close(pipe_ends[1]);
  // Input of exactly the limit is accepted. The reader finds out by trying for one more byte and
  // meeting the end, which is why the write end is closed first: with it open, that read would
  // wait forever.
  EXPECT_EQ(read_at_most(pipe_ends[0], 4, "pipe"), "1234");
  ::close(pipe_ends[0]);
}

TEST_F(StoreCommandsTest, ExportAllWritesEveryNoteOwnerOnlyAndRefusesAFolderInUse) {
  add_note(store, "a/b", "first");
  add_note(store, "a_b", "second");
  // The name tries to climb out of the export folder, and the text has two bytes above 127, so the
  // file must hold their UTF-8 form and not the stored bytes.
  add_note(store, "../../x", "\x82t\xE9\n");
  const std::string out = folder.file("out");
  EXPECT_EQ(export_all_notes(store, out), 3u);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask leaves only the permission bits, since st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // "../../x" sorts first, then "a/b", then "a_b", which collides with it.
  EXPECT_EQ(file_bytes(out + "/_.._.._x.txt"), "\u00e9t\u0398\n");
  EXPECT_EQ(file_bytes(out + "/a_b.txt"), "first");
  // "a/b" and "a_b" both lead to a_b.txt. The one that comes first in the index keeps the plain
  // name, and the next gets number 2.
  EXPECT_EQ(file_bytes(out + "/a_b-2.txt"), "second");
  ASSERT_EQ(::stat((out + "/a_b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(folder.file("x.txt")));

  // A second export into the same folder overwrites nothing.
  std::string message;
  // The folder now holds the three files of the first export, which is reason enough to refuse;
  // the first file is read again below to show that nothing was written before the refusal.
  EXPECT_EQ(error_of([&] { export_all_notes(store, out); }, &message), error::cannot_create_file);
  EXPECT_NE(message.find("holds files already"), std::string::npos) << message;
  EXPECT_EQ(file_bytes(out + "/a_b.txt"), "first");
  // Nor into a file, nor a folder under a missing one.
  EXPECT_EQ(error_of([&] { export_all_notes(store, out + "/a_b.txt"); }),
            error::cannot_create_file);
  EXPECT_EQ(error_of([&] { export_all_notes(store, folder.file("no/such")); }),
            error::cannot_create_file);
  // An empty folder that exists is fine.
  std::filesystem::create_directory(folder.file("empty"));
  EXPECT_EQ(export_all_notes(store, folder.file("empty")), 3u);
}

// Another program saves two notes together, again and again, while the
// store is exported: every export holds the two as one save left them.
TEST_F(StoreCommandsTest, ExportAllBesideAProgramThatSavesIsOneMoment) {
  // The two notes that are saved together stand at both ends of the chain, with 100 texts of 20000
  // bytes between them. That makes about two million bytes to export, time enough for the other
  // process to save in the middle.
  const RecordRef first = db.append_to_chain(text_chain, "0");
  db.insert_key(store.note_index, "first", first);
  for (int n = 0; n < 100; ++n)
    db.insert_key(store.note_index, "filler " + std::to_string(n),
                  db.append_to_chain(text_chain, std::string(20000, 'f')));
  const RecordRef last = db.append_to_chain(text_chain, "0");
  db.insert_key(store.note_index, "last", last);
  // Everything is flushed and the store closed before the fork, so the child does not share an
  // open database with its parent. The references first and last are plain values that stay good
  // in both processes.
  db.flush_database();
  close_note_store(store);
  const pid_t saver = ::fork();
  if (saver == 0) {
    RecordDatabase writer;
    (void)open_note_store(writer, path);
    for (int n = 1;; ++n) {
      // Both records change before the one flush, and that makes them a single save. A flush
      // between them would let a reader rightly see n in the first and n - 1 in the last.
      writer.replace_record(first, std::to_string(n));
      writer.replace_record(last, std::to_string(n));
      writer.flush_database();
      ::usleep(3000);
    }
  }
  RecordDatabase reader;
  NoteStore reading{reader, open_note_store_for_reading(reader, path)};
  ::usleep(50000);  // the saver under way
  for (int round = 0; round < 3; ++round) {
    // Each round needs a folder of its own, because an export refuses one that already holds
    // files.
    const std::string out = folder.file("out-" + std::to_string(round));
    EXPECT_EQ(export_all_notes(reading, out), 102u);
    // Which number the two files hold depends on timing, so only their being equal is checked.
    EXPECT_EQ(file_bytes(out + "/first.txt"), file_bytes(out + "/last.txt")) << round;
  }
  int status = 0;
  // With WNOHANG, 0 means that the child is still running. This is asked before the kill, because
  // if the saver had stopped early the exports would have met no saves and their success would
  // prove nothing.
  const bool still_saving = ::waitpid(saver, &status, WNOHANG) == 0;
  ::kill(saver, SIGKILL);
  ::waitpid(saver, &status, 0);
  EXPECT_TRUE(still_saving);
  close_note_store(reading);
}

TEST_F(StoreCommandsTest, CheckFindsNothingInASoundStore) {
  EXPECT_TRUE(store_problems(store).empty());
  add_note(store, "one", "1");
  add_note(store, "two", "2");
  // Removing a note must take away both its index entry and its text; either one left alone would
  // be listed as a problem by the check below.
  remove_note(store, "one");
  EXPECT_TRUE(store_problems(store).empty());
}

// The damage is made with direct calls on db, since the note functions write a name and its text
// together. Each kind of mismatch is built once, beside one sound note that must not be mentioned.
TEST_F(StoreCommandsTest, CheckNamesEachEntryAndTextThatDoNotBelongTogether) {
  add_note(store, "fine", "ok");
  add_note(store, "dangling", "gone soon");
  const RecordRef orphan = db.append_to_chain(text_chain, "nameless");  // a text without a name
  const RecordRef twice = db.append_to_chain(text_chain, "two names");
  db.insert_key(store.note_index, "first name", twice);
  db.insert_key(store.note_index, "second name", twice);
  const RecordRef elsewhere = db.append_to_chain("other_chain", "not a note");
  db.insert_key(store.note_index, "outside", elsewhere);  // an entry into another chain
  // Last, since a free reference is given again to the next new record.
  const RecordRef gone = *find_note(store, "dangling");
  db.delete_record(text_chain, gone);  // an entry without its text
  db.flush_database();

  const std::vector<std::string> problems = store_problems(store);
  // Compares whole lines, so the record numbers and the order of the two names in a message count
  // as well.
  const auto has = [&](const std::string& text) {
    for (const auto& p : problems)
      if (p == text) return true;
    return false;
  };
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(has("name \"dangling\" points at record " + std::to_string(gone) +
                  ", which is no text of file_chain"))
      << all;
  EXPECT_TRUE(has("name \"outside\" points at record " + std::to_string(elsewhere) +
                  ", which is no text of file_chain"))
      << all;
  EXPECT_TRUE(has("text record " + std::to_string(orphan) + " has no name")) << all;
  EXPECT_TRUE(
      has("text record " + std::to_string(twice) + " has 2 names: \"first name\", \"second name\""))
      << all;
  // The exact count rules out extra lines: nothing about "fine", one line and not two for the text
  // with two names, and no "has no name" for the record in other_chain, which is not a note text.
  EXPECT_EQ(problems.size(), 4u) << all;
}

TEST_F(StoreCommandsTest, CheckFindsANameGivenToTwoTexts) {
  add_note(store, "same", "one");
  const RecordRef second = db.append_to_chain(text_chain, "two");
  // insert_key accepts a key that is already there when the record is another one, so the index
  // now leads from "same" to two texts. Both texts have a name, so the doubled name is the only
  // thing to report.
  db.insert_key(store.note_index, "same", second);
  db.flush_database();
  const auto problems = store_problems(store);
  // Stops the test unless there is exactly one problem, since the next line reads problems[0].
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "name \"same\" is given to 2 texts");
}

TEST_F(StoreCommandsTest, ReadingOpensNoStoreThatIsNotThere) {
  // SetUp has left db open on the fixture's own file, and the same object is used below to try
  // other paths.
  close_note_store(store);
  const std::string absent = folder.file("absent.dat");
  std::string message;
  EXPECT_EQ(error_of([&] { open_note_store_for_reading(db, absent); }, &message),
            error::cannot_open_database);
  EXPECT_NE(message.find("no notes are stored yet"), std::string::npos) << message;
  // Opening for reading must not create the file, or a mere listing would leave an empty store
  // behind and the next reader would no longer learn that no notes are stored.
  EXPECT_FALSE(std::filesystem::exists(absent));
  // An empty file (a first start stopped half-way) stays empty.
  testing::write_file(absent, "");
  EXPECT_EQ(error_of([&] { open_note_store_for_reading(db, absent); }),
            error::cannot_open_database);
  // A file of zero bytes is refused like a missing one, and the size shows that the attempt did
  // not write the beginnings of a store into it.
  EXPECT_EQ(std::filesystem::file_size(absent), 0u);
}

}  // namespace
}  // namespace quill
