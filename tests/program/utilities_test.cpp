// The UTILITIES workflow: statistics, export and delete.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/fatal.hpp"
#include "program_fixture.hpp"
#include "utilities.hpp"

namespace quill::testing {
namespace {

using Notes = std::map<std::string, std::string>;

// Whether a figure on the screen is exactly what "%g" prints for its value.
bool printed_as_g(const std::string& figure) {
  if (figure.empty()) return false;
  char* end = nullptr;
  // The figure is parsed and printed again, and just an identical string passes: "2.5" comes back
  // unchanged, while "2.50" has the same value but prints as "2.5" and is refused.
  const double value = std::strtod(figure.c_str(), &end);
  // strtod stops at the first character it can't use, so a figure with text after it, such as "12
  // bytes", leaves end on the blank and fails here.
  if (*end != '\0') return false;
  char printed[64];
  std::snprintf(printed, sizeof printed, "%g", value);
  return figure == printed;
}

// The tests compare these texts whole, so the leading blank of the first three counts; the last
// one has none.
constexpr const char* menu_status = " Use cursor keys and <Enter>";
constexpr const char* list_status = " Use arrow keys and <Enter> to make selection";
constexpr const char* destination_status = " What FileName and DOS path do you want to Export to?";
constexpr const char* export_done_status = "Press any key to return to menu.";

// Submenu keys from the freshly shown utilities menu.
constexpr const char* util_statistics = "<cr>";
// The keys count rows down from the top entry, so they hold only while the submenu opens on its
// first row and keeps the order statistics, export, delete.
constexpr const char* util_export = "<down><cr>";
constexpr const char* util_delete = "<down><down><cr>";

class UtilitiesTest : public ProgramTest {
 protected:
  // The text of a main-window interior row, without trailing blanks.
  std::string main_row(int interior_row) const {
    // The window's frame takes screen row 0 and columns 0 and 79, so interior row 0 is screen row
    // 1, and the 78 characters from column 1 are what lies between the side borders.
    return trimmed(row(interior_row + 1).substr(1, 78));
  }

  // The windows start_program leaves behind, with the store open, for
  // calling one utility on its own.
  NoteStore open_like_start_program() {
    // Window 83 is the single line at screen row 24, just below window 1, which fills rows 0 to
    // 23. Window 1 is opened last.
    screen.open_window(83, 0x0E, 0, "", 24, 0, 1, 80);
    screen.open_window(20, 0, 0, "", 10, 10, 1, 1);
    screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
    // No program run ends this store, so the test that calls this has to close it with
    // close_note_store.
    return NoteStore{*dba, open_note_store(*dba, database_path())};
  }

  // Only builds a name inside the test's own folder; nothing is created, so a test can check
  // whether the program made the file.
  std::string export_path(const char* name = "out.txt") const { return (folder / name).string(); }
};

TEST_F(UtilitiesTest, SubmenuKeepsTheMainMenuStatusText) {
  // The checks below run only if the program gets to that point of the keys. Without this flag, a
  // run that never got there would skip them unnoticed.
  bool looked = false;
  type(" ").type(menu_utilities);
  // The function is queued here among the keys and runs later, inside run(). It captures by
  // reference, so the locals it uses must live until run() returns.
  look([&] {
    looked = true;
    // A failing ASSERT leaves just this lambda, not the test: the program run goes on with the
    // remaining keys.
    ASSERT_EQ(screen.window_order().back(), 81);
    EXPECT_EQ(screen.window_rect(81), (ScreenRect{10, 29, 5, 20}));
    EXPECT_EQ(screen.cell(10, 29), (Cell{218, 0x1E}));
    // The window starts at column 29 and is 20 wide, so its interior is the 18 columns from 30.
    // Each entry is compared with its padding up to the right border.
    EXPECT_EQ(row(11).substr(30, 18), " Vital Statistics ");
    EXPECT_EQ(row(12).substr(30, 18), " Export           ");
    EXPECT_EQ(row(13).substr(30, 18), " Delete File      ");
    EXPECT_EQ(status_text(), menu_status);
  });
  type("<esc>").note_status();  // Esc in the submenu: back to the main menu
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(looked);
  EXPECT_EQ(statuses, (std::vector<std::string>{menu_status}));
}

TEST_F(UtilitiesTest, StatisticsShowFourLabelledFiguresUntilAnyKey) {
  given_notes({{"one", "first"}, {"two", "second"}});
  type(" ").type(menu_utilities).type(util_statistics);
  look([&] {
    EXPECT_EQ(screen.current_window(), 1);
    EXPECT_EQ(main_row(0), "");
    EXPECT_EQ(main_row(1), "");
    EXPECT_EQ(main_row(2), "  Total number of records in the database: 2");
    char size[64];
    // The expected size is asked of the same open database while the figures are on the screen,
    // and printed with "%g" as well, so both sides are rounded alike.
    std::snprintf(size, sizeof size, "%g", dba->database_statistics().database_bytes);
    EXPECT_EQ(main_row(4), std::string("  Number of bytes used by the database: ") + size);

    const std::string memory_label = "  Number of bytes used in main memory: ";
    // This must come before the substr below: on a row shorter than the label, substr would throw
    // std::out_of_range instead of reporting a mismatch.
    ASSERT_EQ(main_row(3).substr(0, memory_label.size()), memory_label);
    EXPECT_TRUE(printed_as_g(main_row(3).substr(memory_label.size()))) << main_row(3);
    // Free space on any disk the tests run on is over a million bytes, so
    // it shows in exponent form.
    const std::string free_label = "  Number of bytes free on disk: ";
    ASSERT_EQ(main_row(5).substr(0, free_label.size()), free_label);
    const std::string free_figure = main_row(5).substr(free_label.size());
    EXPECT_TRUE(printed_as_g(free_figure)) << free_figure;
    // With its default six digits "%g" changes to an exponent at a million: 999999 prints as it
    // is, 1000000 as 1e+06.
    EXPECT_NE(free_figure.find("e+"), std::string::npos) << free_figure;
    EXPECT_EQ(main_row(6), "");
    EXPECT_EQ(status_text(), " Press any key to return to menu");
  });
  type("<f5>");  // any key, even one without a character
  look([&] {
    // Back at the main menu; the main window was cleared.
    EXPECT_EQ(status_text(), menu_status);
    EXPECT_EQ(main_row(2), "");
  });
  type(menu_quit);
  EXPECT_EQ(run(), 0);
}

TEST_F(UtilitiesTest, StatisticsOfAnEmptyStoreShowZeroRecords) {
  type(" ").type(menu_utilities).type(util_statistics);
  look([&] { EXPECT_EQ(main_row(2), "  Total number of records in the database: 0"); });
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
}

TEST_F(UtilitiesTest, ExportWritesExactlyTheNotesBytesAndReportsIt) {
  given_notes({{"abc", "abc\ndef"}});
  const std::string path = export_path();
  type(" ").type(menu_utilities).type(util_export).note_status();
  type("<cr>").note_status();  // the only name
  look([&] {
    EXPECT_EQ(screen.window_rect(81), (ScreenRect{10, 10, 3, 60}));
    EXPECT_EQ(row(11).substr(11, 30), "What is the destination File? ");
    EXPECT_EQ(screen.window_rect(20), (ScreenRect{11, 11, 3, 61}));
  });
  type(path).type("<cr>").note_status();
  look([&] {
    EXPECT_EQ(screen.current_window(), 1);
    EXPECT_EQ(main_row(0), "");
    EXPECT_EQ(main_row(1), " The Notes for abc have been transferred to");
    EXPECT_EQ(main_row(2), "");
    EXPECT_EQ(main_row(3), path + ".");
    // The file is complete and closed before the message shows.
    EXPECT_EQ(file_bytes(path), "abc\ndef");
  });
  type("x");
  look([&] {
    EXPECT_EQ(main_row(1), "");
    EXPECT_EQ(main_row(3), "");
  });
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  // One status for each step: the list of names, the question for the destination, and the report
  // after the file is written.
  EXPECT_EQ(statuses,
            (std::vector<std::string>{list_status, destination_status, export_done_status}));
  // The same seven bytes as "abc\ndef", spelled out: the line break must be the single byte 0A,
  // and going back to the menu must have added nothing.
  EXPECT_EQ(file_bytes(path), std::string("\x61\x62\x63\x0A\x64\x65\x66", 7));
}

TEST_F(UtilitiesTest, ExportReplacesAnExistingFileAndExportingTwiceKeepsOneCopy) {
  given_notes({{"short", "tiny"}});
  const std::string path = export_path();
  // The old text is longer than "tiny", so a file written over but not cut would keep a tail.
  // Appending would show too, as the second round would leave "tinytiny".
  write_bytes(path, "an older and much longer file\n");
  type(" ");
  // The closing blank in each round answers the report; without it the next round's menu key would
  // be taken as that answer.
  for (int i = 0; i < 2; ++i)
    type(menu_utilities).type(util_export).type("<cr>").type(path).type("<cr>").type(" ");
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file_bytes(path), "tiny");
}

TEST_F(UtilitiesTest, ExportOfAnEmptyNoteGivesAnEmptyFileAndStillReports) {
  given_notes({{"blank", ""}});
  const std::string path = export_path();
  type(" ").type(menu_utilities).type(util_export).type("<cr>").type(path).type("<cr>");
  look([&] { EXPECT_EQ(main_row(1), " The Notes for blank have been transferred to"); });
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
  // Checked first because an empty file and a missing one must not be confused.
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(file_bytes(path), "");
}

TEST_F(UtilitiesTest, ExportPicksTheChosenNoteAmongSeveral) {
  // The names are given out of order on purpose. One step down reaches "b" in the sorted list a,
  // b, c; in the order written here it would reach "a" and export "first".
  given_notes({{"b", "second"}, {"a", "first"}, {"c", "third"}});
  const std::string path = export_path();
  type(" ").type(menu_utilities).type(util_export).type("<down><cr>").type(path).type("<cr>");
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(file_bytes(path), "second");
}

TEST_F(UtilitiesTest, EscapeInTheExportListOrAtTheDestinationCreatesNoFile) {
  given_notes({{"memo", "text"}});
  const std::string path = export_path();
  type(" ").type(menu_utilities).type(util_export).type("<esc>").note_status();
  // The whole path is typed before Esc, so this shows that a finished name counts for nothing
  // until it is entered.
  type(menu_utilities).type(util_export).type("<cr>").type(path).type("<esc>").note_status();
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{menu_status, menu_status}));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(UtilitiesTest, ExportAndDeleteOfAnEmptyStoreEndAtOnce) {
  NoteStore store = open_like_start_program();
  const Snapshot before = snapshot(screen);
  // No key is queued: reading one would end the test with InputExhausted.
  export_note(console, store, PlatformSettings{});
  EXPECT_EQ(status_text(), " What File do you want to export?");
  delete_note(console, store);
  EXPECT_EQ(status_text(), " Which RUNO File do you want to delete?");
  EXPECT_FALSE(screen.is_open(81));
  Snapshot after = snapshot(screen);
  // Only rows 0 to 23 are compared, since both calls put their question on the status line in row
  // 24, which they may change.
  EXPECT_EQ(std::vector<std::string>(after.rows.begin(), after.rows.begin() + 24),
            std::vector<std::string>(before.rows.begin(), before.rows.begin() + 24));
  close_note_store(store);
}

TEST_F(UtilitiesTest, UncreatableDestinationIsFatal1027WithNotesAlreadyOnDisk) {
  const std::string path = (folder / "no such folder" / "out.txt").string();
  // A note saved in this run, then the failing export.
  type(" ").type(menu_editor).type("saved<cr>kept text<f10><esc>");
  type(menu_utilities).type(util_export).type("<cr>").type(path).type("<cr>");
  int code = 0;
  std::string message;
  // The run is expected to end in an exception. If it returned normally, message would stay empty
  // and the search for the path below would fail.
  try {
    run();
  } catch (const PlatformError& e) {
    code = e.code();
    message = e.what();
  }
  EXPECT_EQ(code, error::cannot_create_file);
  EXPECT_NE(message.find(path), std::string::npos) << message;
  // The note was saved in the editor earlier in the same run, so finding it shows that the fatal
  // end of the export did not cost the user that text.
  EXPECT_EQ(notes_on_disk(), (Notes{{"saved", "kept text"}}));
}

TEST_F(UtilitiesTest, ExportToStdoutSendsTheTextToStandardOutput) {
  given_notes({{"memo", "to the console"}});
  type(" ").type(menu_utilities).type(util_export).type("<cr>stdout<cr>");
  look([&] { EXPECT_EQ(main_row(3), "stdout."); });
  type(" ").type(menu_quit);
  ::testing::internal::CaptureStdout();
  // The result is kept and checked after the capture ends, because googletest prints failures to
  // standard output and they would land in the captured text.
  const auto status = run();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "to the console");
  EXPECT_FALSE(fs::exists("stdout"));
}

TEST_F(UtilitiesTest, ExportToADosPathGoesThroughTheDriveTable) {
  given_notes({{"memo", "mapped"}});
  // The "out" folder has to exist beforehand, as a destination in a missing folder is a fatal
  // error. The typed C:\out\note.txt then becomes cdrive/out/note.txt under the test folder.
  fs::create_directories(folder / "cdrive" / "out");
  settings.drives['C'] = (folder / "cdrive").string();
  type(" ").type(menu_utilities).type(util_export).type("<cr>C:\\out\\note.txt<cr>");
  // The report repeats the name as the user typed it, not the path it was mapped to.
  look([&] { EXPECT_EQ(main_row(3), "C:\\out\\note.txt."); });
  type(" ").type(menu_quit);
  int status = -1;
  try {
    // Called directly to hand over the settings. The normal end arrives as a ProgramExit carrying
    // the status; a plain return would leave -1 and fail.
    start_program(console, *dba, database_path(), settings);
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(folder / "cdrive" / "out" / "note.txt"), "mapped");
}

TEST_F(UtilitiesTest, DeleteYesRemovesNameAndTextAtOnce) {
  given_notes({{"gone", "remove me"}, {"stays", "keep me"}});
  type(" ").type(menu_utilities).type(util_delete).note_status();
  type("<cr>");  // "gone", first in the list
  look([&] {
    ASSERT_EQ(screen.window_order().back(), 81);
    EXPECT_EQ(screen.window_rect(81), (ScreenRect{10, 31, 4, 21}));
    EXPECT_EQ(screen.cell(10, 31), (Cell{218, 0x4E}));
    EXPECT_EQ(row(10).substr(34, 15), " Are you sure? ");
    EXPECT_EQ(row(11).substr(32, 19), " Yes               ");
    EXPECT_EQ(row(12).substr(32, 19), " No                ");
    // The "No" row has the same attribute as the frame, so the selection is not on it, and the
    // <cr> that follows answers "Yes".
    EXPECT_EQ(screen.cell(12, 32).attr, 0x4E);
  });
  type("<cr>");
  look([&] {
    // Flushed before the main menu returns: a copy of the files lacks it.
    TempFolder copy;
    for (const auto& [name, bytes] : database_folder_bytes()) write_bytes(copy / name, bytes);
    RecordDatabase reader;
    NoteStore store{reader, open_note_store(reader, (copy / "ql1.dat").string())};
    EXPECT_FALSE(find_note(store, "gone").has_value());
    EXPECT_EQ(reader.database_statistics().records, 1);
    close_note_store(store);
  });
  // The list now holds only the other name.
  type(menu_utilities).type(util_delete);
  look([&] {
    const int top = screen.window_rect(81).row;
    // One row for the remaining name and two for the frame.
    EXPECT_EQ(screen.window_rect(81).height, 3);
    EXPECT_NE(row(top + 1).find("stays"), std::string::npos);
  });
  type("<esc>").type(menu_utilities).type(util_statistics);
  look([&] { EXPECT_EQ(main_row(2), "  Total number of records in the database: 1"); });
  type(" ").type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{list_status}));
  EXPECT_EQ(notes_on_disk(), (Notes{{"stays", "keep me"}}));
}

TEST_F(UtilitiesTest, DeletedNoteIsNoLongerFoundBySearch) {
  given_notes({{"gone", "zebra crossing"}});
  type(" ").type(menu_utilities).type(util_delete).type("<cr><cr>");
  type(menu_search).type("zebra<cr><cr>");  // exact search
  look([&] {
    // No match to show: straight back to the main menu.
    EXPECT_EQ(status_text(), menu_status);
    // The menus and boxes share window number 81, so its place tells them apart: this is the main
    // menu's, while the utilities submenu sits at 10, 29.
    EXPECT_EQ(screen.window_rect(81), (ScreenRect{9, 32, 7, 19}));
  });
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(notes_on_disk().empty());
}

// `what` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores; `keys` are typed from the list of names onward.
struct KeptAnswer {
  const char* what;
  const char* keys;
};

class DeleteNotConfirmedTest : public ProgramTest,
                               public ::testing::WithParamInterface<KeptAnswer> {};

TEST_P(DeleteNotConfirmedTest, DatabaseFileStaysByteForByte) {
  given_notes({{"memo", "line one"}, {"other", "two"}});
  age_database_files();
  // Taken after the notes are written and the files aged, so that only what the program run does
  // can make a difference.
  const FolderState before = database_folder_state();
  type(" ").type(menu_utilities).type(util_delete).type(GetParam().keys).note_status();
  type(menu_quit);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{menu_status}));
  EXPECT_TRUE(database_folder_state() == before);
  EXPECT_EQ(notes_on_disk(), (Notes{{"memo", "line one"}, {"other", "two"}}));
}

// In the first three cases <cr> picks "memo" and the question is then declined, by choosing "No"
// with <cr> or <f10>, or by Esc. The last case leaves before a name is picked.
INSTANTIATE_TEST_SUITE_P(Delete, DeleteNotConfirmedTest,
                         ::testing::Values(KeptAnswer{"no", "<cr><down><cr>"},
                                           KeptAnswer{"no_by_f10", "<cr><down><f10>"},
                                           KeptAnswer{"escape_at_question", "<cr><esc>"},
                                           KeptAnswer{"escape_in_list", "<esc>"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quill::testing
