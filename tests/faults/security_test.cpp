// Security properties of the whole program, shown where a test can show
// them: what it creates is for its owner only, the settings file can map
// drives and set the editor but never make the program run anything, note
// text goes nowhere the user did not send it, and the shell starts only
// from DOS SHELL.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "note_database.hpp"
#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/settings.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/record_db.hpp"
#include "runo.hpp"
#include "support/scoped_env.hpp"
#include "support/screen_rows.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::permission_bits;
using testing::read_whole_file;
using testing::RecordingPort;
using testing::ScopedEnv;
using testing::TempFolder;

// Changes the working folder for the length of a scope.
class ScopedFolder {
 public:
  explicit ScopedFolder(const std::string& path) : old_(fs::current_path()) {
    fs::current_path(path);
  }
  ~ScopedFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// Runs the program headless over the keys until QUIT.
void run_program(Console& console, const std::string& database,
                 const PlatformSettings& settings = {}) {
  RecordDatabase dba;
  try {
    start_program(console, dba, database, settings);
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
    return;
  } catch (const InputExhausted&) {
    ADD_FAILURE() << "the keys ran out before QUIT";
  }
}

TEST(Security, TheDataFoldersAndTheDatabaseAreForTheOwnerOnly) {
  TempFolder root;
  ScopedEnv data("XDG_DATA_HOME", root.file("data"));
  const mode_t old_mask = ::umask(022);  // the usual umask lets others read
  const PlatformSettings settings;
  prepare_default_drive(note_database_path, settings);
  const auto host = host_path(note_database_path, settings);
  ASSERT_TRUE(host.has_value());
  {
    RecordDatabase dba;
    NoteStore store{dba, open_note_store(dba, *host)};
    add_note(store, "private", "my secret");
    close_note_store(store);
  }
  ::umask(old_mask);

  ASSERT_TRUE(fs::exists(*host));
  EXPECT_EQ(permission_bits(*host) & 077u, 0u) << *host;
  for (auto folder = fs::path(*host).parent_path(); folder != fs::path(root.path());
       folder = folder.parent_path()) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(permission_bits(folder.string()), 0700u);
  }
}

TEST(Security, TheSettingsFileCanNeverMakeTheProgramRunACommand) {
  TempFolder root;
  const std::string marker = root.file("ran");
  const std::string touch = "touch " + marker;
  const std::string attempts[] = {
      "shell = " + touch,
      "comspec = " + touch,
      "command = " + touch,
      "editor = " + touch,
      "exec = " + touch,
      "tab_width = $(" + touch + ")",
      "drive_D = " + root.path() + "/$(" + touch + ")",
      "drive_D = " + root.path() + "/`" + touch + "`",
      "drive_D = " + root.path() + "/x; " + touch,
      "drive_D = |" + touch,
      "drive_D = " + root.path() + "/x\ncomspec = " + touch,
  };
  ScopedEnv data("XDG_DATA_HOME", root.file("data"));
  ScopedFolder here(root.path());
  for (const std::string& text : attempts) {
    SCOPED_TRACE(text);
    PlatformSettings settings;
    try {
      settings = parse_settings(text, "runo.sys");
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings);
      continue;
    }
    // Taken as settings: the values are plain text, used as folder names.
    try {
      prepare_default_drive(note_database_path, settings);
      const auto host = host_path(note_database_path, settings);
      if (host) {
        fs::create_directories(fs::path(*host).parent_path());
        Screen screen;
        ScriptedKeyboard keys(" <down><down><down><down><cr>");
        RecordingPort port;
        Console console(screen, keys, &port);
        run_program(console, *host, settings);
        EXPECT_EQ(port.shells, 0);
      }
    } catch (const PlatformError&) {
      // A folder that cannot be made is an error, never a command.
    }
    EXPECT_FALSE(fs::exists(marker));
  }
}

// A session through every workflow but the shell, then DOS SHELL, then QUIT.
class WholeSession : public ::testing::Test {
 protected:
  static constexpr const char* secret = "zebra8361 marker";

  void run_session() {
    ScopedEnv data("XDG_DATA_HOME", root.file("data"));
    ScopedEnv home("HOME", root.file("home"));
    ScopedEnv tmp("TMPDIR", root.file("tmp"));
    ScopedEnv sqlite_tmp("SQLITE_TMPDIR", root.file("tmp"));
    ScopedEnv comspec("COMSPEC", "/bin/true");
    for (const char* folder : {"data", "home", "tmp", "work"})
      fs::create_directories(root.file(folder));
    ScopedFolder here(root.file("work"));
    database = root.file("data/ql1.dat");

    Screen screen;
    ScriptedKeyboard keys;
    Console console(screen, keys, &port);
    keys.type(" ");                                         // past the title
    keys.type("<cr>alpha<cr>").type(secret).type("<f10>");  // EDITOR: a new note, saved
    keys.type("<esc>");
    keys.type("<down><cr>zebra8361<cr><cr>").type("<esc>");          // SEARCH: exact, one match
    keys.type("<down><down><down><cr><cr> ");                        // UTILITIES: statistics
    keys.type("<down><down><down><cr><down><cr><cr>exported<cr> ");  // UTILITIES: export
    keys.then([this] { shells_before_dos_shell = port.shells; });
    keys.type("<down><down><cr>");  // DOS SHELL
    keys.then([this] { shells_after_dos_shell = port.shells; });
    keys.type("<down><down><down><down><cr>");  // QUIT
    run_program(console, database);
  }

  TempFolder root;
  RecordingPort port;
  std::string database;
  int shells_before_dos_shell = -1;
  int shells_after_dos_shell = -1;
};

TEST_F(WholeSession, TheShellStartsOnlyFromDosShell) {
  run_session();
  EXPECT_EQ(shells_before_dos_shell, 0);
  EXPECT_EQ(shells_after_dos_shell, 1);
  EXPECT_EQ(port.shells, 1);
  EXPECT_EQ(port.shell, "/bin/true");
  EXPECT_EQ(port.command, "");
}

TEST_F(WholeSession, NoteTextGoesOnlyToTheDatabaseAndTheExportAskedFor) {
  run_session();
  const std::string exported = root.file("work/exported");
  ASSERT_TRUE(fs::exists(exported)) << "the export did not happen";
  EXPECT_NE(read_whole_file(exported).find(secret), std::string::npos);

  std::vector<std::string> holders;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path == exported || path.starts_with(database)) continue;
    if (read_whole_file(path).find("zebra8361") != std::string::npos) holders.push_back(path);
  }
  EXPECT_TRUE(holders.empty()) << "note text found in " << ::testing::PrintToString(holders);
}

}  // namespace
}  // namespace quill
