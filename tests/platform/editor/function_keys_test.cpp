// F1 help, F7 and F8 auxiliary editing, F10 and Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor_harness.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_session.hpp"
#include "platform/editor/help_viewer.hpp"
#include "support/screen_rows.hpp"
#include "support/temp_folder.hpp"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// The temporary folder, as the current directory while it lives.
struct CurrentFolder {
  // Members are destroyed after the destructor body has run, so the process has already left this
  // folder when TempFolder lets go of it.
  testing::TempFolder folder;
  // Taken while the members are initialised, before the constructor body changes the directory;
  // read any later it would name the temporary folder itself.
  fs::path previous = fs::current_path();
  CurrentFolder() { fs::current_path(folder.path()); }
  ~CurrentFolder() { fs::current_path(previous); }
  // Binary mode writes the bytes as they are given, which the tests rely on for "\r\n" and for
  // tabs.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
};

// Takes each row as text and each cell on its own, so that two snapshots can be compared as a
// whole. The cells go in row by row: cell (r, c) is at index r * screen_cols + c.
Snapshot whole_screen(const Screen& s) {
  Snapshot snap;
  for (int r = 0; r < screen_rows; ++r) {
    snap.rows.push_back(s.row_text(r));
    for (int c = 0; c < screen_cols; ++c) snap.cells.push_back(s.cell(r, c));
  }
  return snap;
}

// The cursor starts between a and b, so X gives "aXbc" and leaves the cursor at 2. The second edit
// types the same X but comes back with status 1 and the text as given; nothing left pending shows
// that one Esc was enough.
TEST(EditorExit, F10SavesAndEscDiscardsAtOnce) {
  EditorHarness h;
  const EditResult saved = h.edit(request_for("abc", 1), "X<f10>");
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.new_text, "aXbc");
  EXPECT_EQ(saved.end_pos, 2u);

  const EditResult left = h.edit(request_for("abc", 1), "X<esc>");
  EXPECT_EQ(left.status, 1);
  EXPECT_EQ(left.new_text, "abc");
  EXPECT_EQ(h.keys.pending(), 0u);
}

TEST(EditorExit, ViewOnlyGivesTheTextBack) {
  EditorHarness h;
  EditRequest r = request_for("abc", 1);
  r.edit_mode = 0;
  // Queued before edit() adds its script, so the paste reaches the editor ahead of the other keys
  // and must be refused like them.
  h.keys.paste("pasted");
  const EditResult result = h.edit(r, "x<bs><del><c-k><cr><tab><c-v><f10>");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.new_text, "abc");
  EXPECT_EQ(result.end_pos, 1u);
}

TEST(EditorExit, ViewOnlyStillMovesFindsAndCopies) {
  EditorHarness h;
  EditRequest r = request_for("one two", 0);
  r.edit_mode = 0;
  // The search leaves "two" selected, which is what Ctrl-C copies. Ctrl-End then moves to 7, the
  // length of the text, so the end position shows that moving works too.
  const EditResult result = h.edit(r, "<c-f>two<cr><c-c><c-end><f10>");
  EXPECT_EQ(result.end_pos, 7u);
  EXPECT_EQ(h.memory.clipboard, "two");
}

// What one edit leaves in the editor's memory the next edit with the same
// memory finds; an edit with a memory of its own, or none, starts empty.
TEST(EditorMemoryGiven, ClipboardAndSearchGoFromOneEditToTheNext) {
  EditorHarness h;
  (void)h.edit(request_for("one two", 0), "<c-f>two<cr><c-c><f10>");
  // The cursor stands after the x, so the block copied in the first edit lands behind it.
  EXPECT_EQ(h.edit(request_for("x", 1), "<c-v><f10>").new_text, "xtwo");
  // F3 finds the last search, selected; Del takes the selection.
  EXPECT_EQ(h.edit(request_for("a two b", 0), "<f3><del><f10>").new_text, "a  b");

  // EditorHarness::edit fills in its own memory only where the request has none, so this one stays
  // in use and the harness's clipboard is left alone.
  EditorMemory other;
  EditRequest fresh = request_for("x", 1);
  fresh.memory = &other;
  EXPECT_EQ(h.edit(fresh, "<c-v><f10>").new_text, "x");
  EXPECT_TRUE(other.clipboard.empty());
  EXPECT_EQ(h.memory.clipboard, "two");

  EditorHarness without;
  // This goes to edit_text directly, because EditorHarness::edit would replace the null memory
  // with the harness's own and the case would not be tried.
  EditRequest none = request_for("x", 1);
  none.memory = nullptr;
  without.keys.type("<c-v><f10>");
  EXPECT_EQ(edit_text(without.console, none).new_text, "x");
}

// The script has no key that ends the editor, so after y it asks for a key that is not there. The
// exception has to come out through edit_text.
TEST(EditorExit, InputRunningOutIsReported) {
  EditorHarness h;
  EXPECT_THROW(h.edit(request_for("abc"), "xy"), InputExhausted);
}

TEST(HelpPopup, ShowsTheHelpFileAndGoesBack) {
  CurrentFolder folder;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "help line " + std::to_string(i) + "\n";
  // One line ends in "\r\n" and one begins with a tab, to see both handled on screen. With the 40
  // numbered lines the file has 42, the total the hint must show.
  folder.write("EDITOR.HLP", "Editor keys\r\n\tindented\n" + lines);
  EditorHarness h;
  EditRequest r = request_for("text", 2);
  r.help_file = "EDITOR.HLP";
  Snapshot before, after;
  std::string title, first, second, hint, bottom, scrolled;
  // Each callback runs when the keyboard reaches it in the queue, so it sees the screen as the
  // keys before it left it. The strings are checked only after the edit is over.
  h.keys.then([&] { before = whole_screen(h.screen); })
      .type("<f1>")
      .then([&] {
        title = h.screen.row_text(0);
        first = h.screen.row_text(1);
        second = h.screen.row_text(2);
        hint = h.screen.row_text(22);
        bottom = h.screen.row_text(23);
      })
      .type("<pgdn>")
      .then([&] { scrolled = h.screen.row_text(1); })
      .type("<esc>")
      .then([&] { after = whole_screen(h.screen); })
      .type("X<f10>");
  const EditResult result = edit_text(h.console, r);
  EXPECT_NE(title.find(" Help: EDITOR.HLP "), std::string::npos) << title;
  // The popup's frame covers the main window's, top and bottom alike.
  EXPECT_EQ(title.front(), '\xda');
  EXPECT_EQ(title.back(), '\xbf');
  EXPECT_EQ(bottom, "\xc0" + std::string(78, '\xc4') + "\xd9");
  // Column 0 is the frame, so the text starts at 1. The blanks after the words show that nothing
  // of the "\r" or of the main window is left there.
  EXPECT_EQ(first.substr(1, 20), "Editor keys         ");
  EXPECT_EQ(second.substr(1, 20), "        indented    ");
  EXPECT_NE(hint.find("Esc: back to the text"), std::string::npos) << hint;
  EXPECT_NE(hint.find("Line 1 of 42"), std::string::npos) << hint;
  EXPECT_EQ(scrolled.substr(1, 20), "help line 19        ");
  EXPECT_EQ(before, after);
  EXPECT_FALSE(h.screen.is_open(help_window_number));
  // X goes in at position 2, where the cursor was before F1, so the popup has not moved it.
  EXPECT_EQ(result.new_text, "teXxt");
}

TEST(HelpPopup, TheWheelScrollsItByThreeLines) {
  CurrentFolder folder;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "help line " + std::to_string(i) + "\n";
  folder.write("WHEEL.HLP", lines);
  EditorHarness h;
  EditRequest r = request_for("text");
  r.help_file = "WHEEL.HLP";
  std::string down, up;
  h.keys.type("<f1>")
      .press(KeyEvent::mouse_at(KeyEvent::Mouse::wheel_down, 10, 10))
      .press(KeyEvent::mouse_at(KeyEvent::Mouse::wheel_down, 10, 10))
      .then([&] { down = h.screen.row_text(1); })
      .press(KeyEvent::mouse_at(KeyEvent::Mouse::wheel_up, 10, 10))
      .then([&] { up = h.screen.row_text(1); })
      .type("<esc><f10>");
  edit_text(h.console, r);
  EXPECT_EQ(down.substr(1, 12), "help line 7 ");
  EXPECT_EQ(up.substr(1, 12), "help line 4 ");
}

TEST(HelpPopup, HintKeepsItsWordsApartInALongFile) {
  CurrentFolder folder;
  std::string lines;
  for (int i = 1; i <= 150; ++i) lines += "entry " + std::to_string(i) + "\n";
  folder.write("LONG.HLP", lines);
  EditorHarness h;
  EditRequest r = request_for("text");
  r.help_file = "LONG.HLP";
  std::string hint;
  h.keys.type("<f1><end>").then([&] { hint = h.screen.row_text(22); }).type("<esc><f10>");
  edit_text(h.console, r);
  EXPECT_NE(hint.find("Esc: back to the text "), std::string::npos) << hint;
  EXPECT_NE(hint.find(" Line 130 of 150 "), std::string::npos) << hint;
}

TEST(HelpPopup, SaysSoWhenTheFileIsMissing) {
  CurrentFolder folder;
  EditorHarness h;
  EditRequest r = request_for("text");
  r.help_file = "MISSING.HLP";
  std::string screen_text;
  h.keys.type("<f1>")
      .then([&] {
        // Each row ends in a line break, so a message is found only if it stands whole within one
        // row.
        for (int i = 0; i < screen_rows; ++i) screen_text += h.screen.row_text(i) + "\n";
      })
      .type("<esc>a<f10>");
  const EditResult result = edit_text(h.console, r);
  EXPECT_NE(screen_text.find("The help file MISSING.HLP was not found."), std::string::npos)
      << screen_text;
  EXPECT_NE(screen_text.find("Press Esc to go back to the text."), std::string::npos);
  EXPECT_EQ(result.new_text, "atext");
}

TEST(HelpPopup, FileLookupOrder) {
  CurrentFolder folder;
  EXPECT_FALSE(find_help_file("LOOKUP.HLP"));
  EXPECT_FALSE(find_help_file(""));
  folder.write("LOOKUP.HLP", "x");
  // A bare name comes back with the folder it was found in, while a name with its full path comes
  // back unchanged.
  EXPECT_EQ(find_help_file("LOOKUP.HLP"), "./LOOKUP.HLP");
  const std::string full = (folder.folder / "LOOKUP.HLP").string();
  EXPECT_EQ(find_help_file(full), full);
  EXPECT_FALSE(find_help_file((folder.folder / "OTHER.HLP").string()));
  // The file is lower case and the name asked for is upper case; the result carries the spelling
  // on disk.
  folder.write("other.hlp", "y");
  EXPECT_EQ(find_help_file("OTHER.HLP"), "./other.hlp");
  const auto folders = help_search_folders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders[0], ".");
}

// A file written for one test and removed after it, with the folder it
// needed when that folder was not there before.
struct PlacedFile {
  fs::path file;
  // Stays empty when the folder was there already, and then the destructor removes the file alone.
  fs::path made_folder;
  PlacedFile(const fs::path& folder, const std::string& name, const std::string& text)
      : file(folder / name) {
    if (!fs::exists(folder)) {
      // Climbs to the highest folder that is missing. If only /a exists and /a/b/c is wanted, top
      // ends as /a/b, and removing that takes c with it. The climb stops at a folder that exists,
      // so the path has to be absolute.
      fs::path top = folder;
      while (!fs::exists(top.parent_path())) top = top.parent_path();
      made_folder = top;
      fs::create_directories(folder);
    }
    std::ofstream(file, std::ios::binary) << text;
  }
  ~PlacedFile() {
    // With an error code these calls report failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove(file, ec);
    if (!made_folder.empty()) fs::remove_all(made_folder, ec);
  }
};

TEST(HelpPopup, FoundFromTheProgramsOwnFolder) {
  CurrentFolder folder;
  const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
  // Worked out on the text of the path alone: /x/bin/../share/quillery becomes /x/share/quillery,
  // whether or not that folder exists.
  const fs::path share = (exe / ".." / "share" / "quillery").lexically_normal();
  EXPECT_EQ(help_search_folders(), (std::vector<std::string>{".", share.string(), exe.string()}));

  // A name no other test looks for: the folders are shared with them.
  const std::string name = "BESIDE-" + std::to_string(::getpid()) + ".HLP";
  EXPECT_FALSE(find_help_file(name));
  {
    // The files are placed from the last folder searched to the first, so each new one must win
    // over those before it. Leaving the scopes removes the installed file and then the one beside
    // the program.
    const PlacedFile beside(exe, name, "beside");
    EXPECT_EQ(find_help_file(name), (exe / name).string());
    {
      const PlacedFile installed(share, name, "installed");
      EXPECT_EQ(find_help_file(name), (share / name).string());
      folder.write(name, "here");
      EXPECT_EQ(find_help_file(name), "./" + name);
    }
  }
  // This copy was written through CurrentFolder, not as a PlacedFile, so it has to go by hand
  // before the last lookup can find nothing.
  fs::remove(folder.folder / name);
  EXPECT_FALSE(find_help_file(name));
}

TEST(HelpPopup, ShippedHelpFileFitsTheScreen) {
  const std::string path = std::string(QUILLERY_SOURCE_DIR) + "/data/RUNO.HLP";
  const auto lines = read_help_lines(path);
  // Without this an unreadable file would pass, since the loop below would have no lines to check.
  ASSERT_FALSE(lines.empty()) << path;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 76u) << "line " << i + 1;
  }
  // Read again as raw bytes, because the popup shows a "\r\n" line without its "\r" and the lines
  // alone might not tell. The braces in the next statement keep it from being read as a function
  // declaration.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  for (const char* key :
       {"F1", "F7", "F8", "F10", "Esc", "Ctrl-F", "Ctrl-R", "Ctrl-Z", "Ctrl-Y", "Ctrl-K", "Ctrl-G",
        "Shift", "F4", "EDITOR", "SEARCH", "UTILITIES", "DOS SHELL", "QUIT"})
    EXPECT_NE(bytes.find(key), std::string::npos) << key;
}

TEST(AuxEdit, F8KeepsItsTextForTheRun) {
  EditorHarness h;
  bool aux_open = false;
  std::string aux_header;
  h.keys.type("<f8>hello")
      .then([&] {
        aux_open = h.screen.is_open(aux_window_number);
        aux_header = h.screen.row_text(5);
      })
      .type("<f10>main<f10>");
  // Everything is queued already, callbacks included, so the script given here is empty. The first
  // F10 closes the aux editor, "main" goes into the main text, and the second F10 ends the edit.
  const EditResult result = h.edit(request_for("x"), "");
  EXPECT_TRUE(aux_open);
  EXPECT_NE(aux_header.find("Aux text  F10 keeps, Esc discards"), std::string::npos) << aux_header;
  EXPECT_FALSE(h.screen.is_open(aux_window_number));
  EXPECT_EQ(result.new_text, "mainx");
  EXPECT_EQ(h.memory.aux_text, "hello");

  // A later call finds it again; Esc there throws the changes away.
  std::string shown;
  // The same harness means the same memory, so F8 opens on "hello". The aux text starts at row 6,
  // column 7, one row below its header.
  h.keys.type("<f8>")
      .then([&] { shown = h.screen.row_text(6).substr(7, 10); })
      .type("<c-end> more<esc><f10>");
  h.edit(request_for("y"), "");
  EXPECT_EQ(shown, "hello     ");
  EXPECT_EQ(h.memory.aux_text, "hello");
}

// In the aux text F2 and Ctrl-S store nothing, not even the note the main
// editor can store, and say so; F10 still keeps the aux text.
TEST(AuxEdit, SavingKeysSayThatChangesAreNotKept) {
  for (const char* save : {"<f2>", "<c-s>"}) {
    SCOPED_TRACE(save);
    EditorHarness h;
    int saves = 0;
    EditRequest r = request_for("x");
    // The comma counts the call and then answers stored, so a save that did get through would show
    // in the count.
    r.save = [&](const std::string&) { return ++saves, SaveResult::stored; };
    std::string aux_header;
    h.keys.type("<f8>hello").type(save).then([&] { aux_header = h.screen.row_text(5); });
    h.keys.type("<f10><esc>");
    h.edit(r, "");
    EXPECT_NE(aux_header.find("Changes here are not kept"), std::string::npos) << aux_header;
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(h.memory.aux_text, "hello");
  }
}

// Alt-X ends an editor only where the caller offers it: status 2, and the
// text comes back as given, as after Esc.
TEST(StopKey, AltXEndsOnlyWhereOffered) {
  EditorHarness offered;
  EditRequest r = request_for("text");
  r.offers_stop = true;
  // The typed "abc" is thrown away. In the second harness Alt-X is passed over, and b still lands
  // right after a.
  const EditResult stopped = offered.edit(r, "abc<a-x>");
  EXPECT_EQ(stopped.status, 2);
  EXPECT_EQ(stopped.new_text, "text");
  EXPECT_EQ(offered.keys.pending(), 0u);

  EditorHarness plain;
  const EditResult went_on = plain.edit(request_for("text"), "a<a-x>b<f10>");
  EXPECT_EQ(went_on.status, 0);
  EXPECT_EQ(went_on.new_text, "abtext");
}

TEST(AuxEdit, TheFirstEditorComesBackAsItWas) {
  EditorHarness h;
  Snapshot before, after;
  // Shift-Left leaves the b selected, so the selection has to come back along with the text and
  // the cursor.
  h.keys.type("ab<s-left>")
      .then([&] { before = whole_screen(h.screen); })
      .type("<f8>scratch<f10>")
      .then([&] { after = whole_screen(h.screen); })
      .type("<f10>");
  const EditResult result = h.edit(request_for("text"), "");
  EXPECT_EQ(before, after);
  EXPECT_EQ(result.new_text, "abtext");
}

// The aux editor's header keeps its whole message beside the position, even
// with a long aux text.
TEST(AuxEdit, HeaderMessageFitsBesideThePosition) {
  std::string many_lines;
  for (int i = 0; i < 12000; ++i) many_lines += "aux\n";
  for (const char* key : {"<f7>", "<f8>"}) {
    EditorHarness h;
    h.memory.aux_text = many_lines;
    std::string aux_header;
    h.keys.type(key)
        .type("<c-end><up><end>")
        .then([&] { aux_header = h.screen.row_text(5).substr(7, 66); })
        .type("<esc><f10>");
    h.edit(request_for("x"), "");
    EXPECT_NE(aux_header.find("Esc discards "), std::string::npos) << aux_header;
    EXPECT_NE(aux_header.find("Ln 12000 Col 4"), std::string::npos) << aux_header;
  }
}

TEST(AuxEdit, F7CopiesTheWholeAuxText) {
  EditorHarness h;
  // With no block selected in the aux text, its F10 copies all of it at the main cursor: XY goes
  // in at 1 and the cursor ends at 3.
  const EditResult result = h.edit(request_for("ab", 1), "<f7>XY<f10><f10>");
  EXPECT_EQ(result.new_text, "aXYb");
  EXPECT_EQ(result.end_pos, 3u);
  EXPECT_EQ(h.memory.aux_text, "XY");
}

TEST(AuxEdit, F7CopiesTheAuxBlock) {
  EditorHarness h;
  h.memory.aux_text = "hello world";
  // Ctrl-Right goes to the start of "world" and Shift-Ctrl-Right selects to its end. Only that
  // block is copied, while the memory keeps the whole aux text.
  const EditResult result = h.edit(request_for("[]", 1), "<f7><c-right><s-c-right><f10><f10>");
  EXPECT_EQ(result.new_text, "[world]");
  EXPECT_EQ(h.memory.aux_text, "hello world");
}

TEST(AuxEdit, F7InsertIsOneUndoStep) {
  EditorHarness h;
  h.memory.aux_text = "abc def";
  // A single Ctrl-Z must take back all seven characters. It acts on the main text only, so the aux
  // text stays in the memory.
  const EditResult result = h.edit(request_for("xy", 1), "<f7><f10><c-z><f10>");
  EXPECT_EQ(result.new_text, "xy");
  EXPECT_EQ(h.memory.aux_text, "abc def");
}

TEST(AuxEdit, F7LeftWithEscCopiesNothing) {
  EditorHarness h;
  h.memory.aux_text = "keep";
  const EditResult result = h.edit(request_for("main"), "<f7>zz<esc><f10>");
  EXPECT_EQ(result.new_text, "main");
  EXPECT_EQ(h.memory.aux_text, "keep");
}

TEST(AuxEdit, F7InViewModeLeavesTheTextAlone) {
  EditorHarness h;
  EditRequest r = request_for("main");
  r.edit_mode = 0;
  // View mode binds the main text only: the note can be typed and kept, but F10 copies none of it
  // into the main text.
  const EditResult result = h.edit(r, "<f7>note<f10><f10>");
  EXPECT_EQ(result.new_text, "main");
  EXPECT_EQ(h.memory.aux_text, "note");
}

TEST(AuxEdit, NoAuxEditorInsideTheAuxEditor) {
  EditorHarness h;
  bool second_window = false;
  // The main window and one aux window make two, so a third would mean that the second F8 had
  // opened another editor.
  h.keys.type("<f8><f8>").then([&] { second_window = h.screen.window_order().size() > 2; });
  h.keys.type("a<f10><f10>");
  h.edit(request_for(""), "");
  EXPECT_FALSE(second_window);
  EXPECT_EQ(h.memory.aux_text, "a");
}

TEST(AuxEdit, ClipboardIsSharedWithTheMainText) {
  EditorHarness h;
  h.memory.aux_text = "from aux";
  // Esc discards changes to the aux text but not what Ctrl-C put on the clipboard. The main cursor
  // starts at 0, hence Ctrl-End before the paste.
  const EditResult result = h.edit(request_for("main "), "<f8><c-a><c-c><esc><c-end><c-v><f10>");
  EXPECT_EQ(result.new_text, "main from aux");
}

}  // namespace
}  // namespace quill::testing
