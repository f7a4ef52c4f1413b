// Where the program keeps its note database on the host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "note_database.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/storage/dos_paths.hpp"
#include "program_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/storage_test_support.hpp"

namespace quill::testing {
namespace {

// Checks which path locate_note_database gives for drive D and what it does on the way. Each test
// points XDG_DATA_HOME into a temporary folder, passes its drive settings, then compares the
// returned path, the folders made and the rescue folder, which the same call sets.
class DatabaseLocationTest : public ::testing::Test {
 protected:
  // The rescue folder setting outlives a test. This body runs before the member folder is
  // destroyed, so the setting is replaced while its directory still exists.
  ~DatabaseLocationTest() override { set_rescue_folder(""); }
  TempFolder folder;
};

TEST_F(DatabaseLocationTest, DefaultDriveIsCreatedUnderTheDataHomeOwnerOnly) {
  ScopedEnv data_home("XDG_DATA_HOME", (folder / "data").string());
  const std::string path = locate_note_database(PlatformSettings{});
  const fs::path runo = folder / "data" / "quillery" / "D" / "runo";
  EXPECT_EQ(fs::path(path), runo / "ql1.dat");
  ASSERT_TRUE(fs::is_directory(runo));
  struct stat info {};
  ASSERT_EQ(stat(runo.c_str(), &info), 0);
  // The mask drops the file type bits; 0700 leaves group and others no access.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(fs::path(rescue_folder()), runo);
  EXPECT_FALSE(fs::exists(path));  // the store itself is made at start-up
}

TEST_F(DatabaseLocationTest, MappedDriveIsUsedAsItIs) {
  ScopedEnv data_home("XDG_DATA_HOME", (folder / "data").string());
  PlatformSettings settings;
  settings.drives['D'] = (folder / "mapped").string();
  fs::create_directories(folder / "mapped" / "runo");
  const std::string path = locate_note_database(settings);
  EXPECT_EQ(fs::path(path), folder / "mapped" / "runo" / "ql1.dat");
  EXPECT_EQ(fs::path(rescue_folder()), folder / "mapped" / "runo");
  EXPECT_FALSE(fs::exists(folder / "data"));  // nothing made for the default drive
}

// A store the command line names (--store FILE) takes the place of drive D:
// for a read and for a write, whatever the drives say, and is never made.
TEST_F(DatabaseLocationTest, ANamedStoreIsUsedInsteadOfTheDrivesAndNeverMade) {
  ScopedEnv data_home("XDG_DATA_HOME", (folder / "data").string());
  PlatformSettings settings;
  settings.drives['D'] = (folder / "missing").string();  // its runo folder is not there
  settings.store_file = (folder / "copies" / "copy.dat").string();
  fs::create_directories(folder / "copies");
  std::string message;
  EXPECT_EQ(error_of([&] { note_database_host_path(settings); }, &message),
            error::cannot_open_database);
  EXPECT_NE(message.find("no such file"), std::string::npos) << message;
  EXPECT_EQ(error_of([&] { locate_note_database(settings); }), error::cannot_open_database);
  EXPECT_FALSE(fs::exists(settings.store_file));
  write_file(settings.store_file, "");
  EXPECT_EQ(error_of([&] { locate_note_database(settings); }), error::not_a_database);
  EXPECT_EQ(file_bytes(settings.store_file), "");
  write_file(settings.store_file, "not a store, but a file that is there");
  EXPECT_EQ(note_database_host_path(settings), settings.store_file);
  EXPECT_EQ(locate_note_database(settings), settings.store_file);
  EXPECT_EQ(fs::path(rescue_folder()), folder / "copies");
  EXPECT_NO_THROW(check_database_folder(note_database_path, settings));
  EXPECT_FALSE(fs::exists(folder / "data"));
  EXPECT_FALSE(fs::exists(folder / "missing"));
  settings.store_file = folder.path();
  EXPECT_EQ(error_of([&] { note_database_host_path(settings); }), error::cannot_open_database);
}

}  // namespace
}  // namespace quill::testing
