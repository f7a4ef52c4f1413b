// DOS paths on the host: the drive table, the default drive D:, and the
// folders made for it on a first start.
#include "platform/storage/dos_paths.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/case_names.hpp"
#include "support/scoped_env.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::ScopedEnv;
using testing::TempFolder;

// Only the drive table is filled; the other settings keep their defaults. Tests that pass {}
// instead have no entry for D, which sends D: to the default folder under the XDG data or home
// folder.
PlatformSettings with_drives(std::map<char, std::string> drives) {
  PlatformSettings settings;
  settings.drives = std::move(drives);
  return settings;
}

struct PathCase {
  const char* dos;
  const char* host;  // nullptr: no host path
};

class MappedPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(MappedPathTest, GoesThroughTheDriveTable) {
  // The table must win over the default drive. If D: were taken from the environment here, the
  // results would start with /xdg and match no expected path.
  const ScopedEnv data_home("XDG_DATA_HOME", "/xdg");
  // The three folders differ in form on purpose: E ends in a slash, which must not be doubled
  // (E:\out.txt gives /mnt/e/out.txt), and A is relative and must stay so.
  const PlatformSettings settings =
      with_drives({{'D', "/data/notes"}, {'E', "/mnt/e/"}, {'A', "relative/a"}});
  const auto host = host_path(GetParam().dos, settings);
  if (GetParam().host == nullptr) {
    EXPECT_FALSE(host) << *host;
  } else {
    // ASSERT stops the test here when there is no path, so the next line never dereferences an
    // empty optional.
    ASSERT_TRUE(host);
    EXPECT_EQ(*host, GetParam().host);
  }
}

// On a mapped drive ".." removes the last kept part, or nothing when none is left:
// D:\a\b\..\..\..\c keeps a and b, drops both, ignores the third ".." and ends as /data/notes/c.
// Relative paths are not reduced that way, so sub\..\out.txt only has its separators changed. C:
// and z: are drive letters without an entry and give no path, while "1:" and "\xe9:" are not drive
// letters and count as ordinary names. GoogleTest needs a unique, non-empty name for each case,
// even for "" and for paths that differ only in the case of the drive letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappedPathTest,
    ::testing::Values(
        PathCase{"D:\\runo\\ql1.dat", "/data/notes/runo/ql1.dat"},
        PathCase{"d:\\runo\\ql1.dat", "/data/notes/runo/ql1.dat"}, PathCase{"D:\\", "/data/notes"},
        PathCase{"D:", "/data/notes"}, PathCase{"D:file.txt", "/data/notes/file.txt"},
        PathCase{"D:/a/b.txt", "/data/notes/a/b.txt"},
        PathCase{"D:\\a\\..\\b.txt", "/data/notes/b.txt"},
        // ".." never climbs above the drive's folder.
        PathCase{"D:\\..\\..\\..\\..\\escaped.txt", "/data/notes/escaped.txt"},
        PathCase{"D:..\\x", "/data/notes/x"},
        PathCase{"D:/../../etc/passwd", "/data/notes/etc/passwd"},
        PathCase{"D:\\a\\b\\..\\..\\..\\c", "/data/notes/c"},
        PathCase{"D:\\a\\.\\.\\b\\\\c\\", "/data/notes/a/b/c"}, PathCase{"D:\\..", "/data/notes"},
        PathCase{"D:\\...\\x", "/data/notes/.../x"}, PathCase{"A:\\..\\..\\x", "relative/a/x"},
        PathCase{"E:\\out.txt", "/mnt/e/out.txt"},
        PathCase{"e:\\deep\\er\\out.txt", "/mnt/e/deep/er/out.txt"},
        PathCase{"A:\\x", "relative/a/x"}, PathCase{"C:\\autoexec.bat", nullptr},
        PathCase{"z:\\x", nullptr}, PathCase{"export.txt", "export.txt"},
        PathCase{"sub/export.txt", "sub/export.txt"},
        PathCase{"/tmp/export.txt", "/tmp/export.txt"},
        // Relative paths take backslashes as separators too.
        PathCase{"back\\slash.txt", "back/slash.txt"}, PathCase{"sub\\out.txt", "sub/out.txt"},
        PathCase{"sub\\..\\out.txt", "sub/../out.txt"}, PathCase{"1:\\x", "1:/x"},
        PathCase{"\xe9:\\x", "\xe9:/x"}, PathCase{"", ""}),
    [](const auto& info) { return test_cases::case_name(info.param.dos); });

// A leading "~/" is the home folder, as in runo.sys; a "~" anywhere else is
// a plain character of the name.
TEST(HomeFolder, LeadingTildeSlashIsTheHomeFolder) {
  const ScopedEnv home("HOME", "/home/someone");
  struct Case {
    const char* dos;
    const char* host;
  };
  // The separator is part of the match, so a lone "~" stays as it is, while "~\" works like "~/".
  // Comparing with an optional makes a missing path a plain failure instead of a bad dereference.
  for (const auto& [dos, host] :
       {Case{"~/notes.txt", "/home/someone/notes.txt"}, Case{"~\\notes.txt", "/home/someone/notes.txt"},
        Case{"~/sub/out.txt", "/home/someone/sub/out.txt"}, Case{"~notes.txt", "~notes.txt"},
        Case{"a/~/x", "a/~/x"}, Case{"~", "~"}, Case{"./~/x", "./~/x"}})
    EXPECT_EQ(host_path(dos, {}), std::optional<std::string>(host)) << dos;
}

TEST(DefaultDrive, LivesUnderTheXdgDataFolder) {
  const ScopedEnv data_home("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(default_drive_folder(), "/xdg/data/quillery/D");
  EXPECT_EQ(host_path("D:\\runo\\ql1.dat", {}), "/xdg/data/quillery/D/runo/ql1.dat");
}

TEST(DefaultDrive, WithoutXdgDataHomeLivesUnderHome) {
  const ScopedEnv home("HOME", "/home/someone");
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // deduce. An empty or relative value must lead to the home folder just as a missing one does.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    const ScopedEnv data_home("XDG_DATA_HOME", value);
    EXPECT_EQ(default_drive_folder(), "/home/someone/.local/share/quillery/D");
  }
}

TEST(PrepareDefaultDrive, MakesTheDriveAndTheDatabaseFolderOwnerOnly) {
  TempFolder folder;
  const ScopedEnv data_home("XDG_DATA_HOME", (folder.path() + "/share").c_str());
  prepare_default_drive("D:\\runo\\ql1.dat", {});
  // Even the data folder itself is missing at the start, so each level from /share down has to be
  // made. The last part of the database path is the file name, which makes runo the deepest
  // folder.
  for (const char* made :
       {"/share", "/share/quillery", "/share/quillery/D", "/share/quillery/D/runo"}) {
    struct stat st {};
    // Without a successful stat the zeroed st would make the mode checks below meaningless.
    ASSERT_EQ(::stat((folder.path() + made).c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  // A second start finds everything there.
  prepare_default_drive("D:\\runo\\ql1.dat", {});
}

TEST(PrepareDefaultDrive, LeavesExistingFoldersAsTheyAre) {
  TempFolder folder;
  const std::string share = folder.path() + "/share";
  std::filesystem::create_directories(share);
  // Set explicitly because the umask affects what create_directories gives. 0755 differs from the
  // 0700 of newly made folders, so a changed mode would show.
  std::filesystem::permissions(share, std::filesystem::perms(0755));
  const ScopedEnv data_home("XDG_DATA_HOME", share.c_str());
  prepare_default_drive("D:\\runo\\ql1.dat", {});
  EXPECT_EQ(std::filesystem::status(share).permissions(), std::filesystem::perms(0755));
  EXPECT_TRUE(std::filesystem::is_directory(share + "/quillery/D/runo"));
}

TEST(PrepareDefaultDrive, MakesNothingWhenDriveDIsMapped) {
  TempFolder folder;
  const ScopedEnv data_home("XDG_DATA_HOME", (folder.path() + "/share").c_str());
  // The mapped folder does not exist either, so this covers both sides: no default drive is made,
  // and no folder for the mapping.
  prepare_default_drive("D:\\runo\\ql1.dat", with_drives({{'D', folder.path() + "/mapped"}}));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/share"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/mapped"));
}

TEST(PrepareDefaultDrive, FileInTheWayIsAFolderThatCannotBeCreated) {
  TempFolder folder;
  testing::write_file(folder.path() + "/share", "a file, not a folder");
  const ScopedEnv data_home("XDG_DATA_HOME", (folder.path() + "/share").c_str());
  std::string message;
  // A plain file holds the name of the data folder, so no folder can be made there or below it.
  // error_of returns the error code and fills in the message.
  EXPECT_EQ(error_of([] { prepare_default_drive("D:\\runo\\ql1.dat", {}); }, &message),
            error::cannot_create_file);
  // A search is enough here: a message naming a folder deeper down also contains this path.
  EXPECT_NE(message.find(folder.path() + "/share"), std::string::npos) << message;
}

TEST(DatabaseFolder, MissingUnderAMappedDriveSaysWhatToCreateAndWhichSettingMapsIt) {
  TempFolder folder;
  PlatformSettings settings = with_drives({{'D', folder.path() + "/drive"}});
  // This path and the line number below only supply text for the message, which points the user to
  // the setting that maps the drive.
  settings.file = "/home/u/.config/quillery/runo.sys";
  settings.drive_lines['D'] = 3;
  std::string message;
  EXPECT_EQ(error_of([&] { check_database_folder("D:\\runo\\ql1.dat", settings); }, &message),
            error::cannot_create_file);
  EXPECT_EQ(message, folder.path() +
                         "/drive/runo: no such folder; create it for the notes, or"
                         " change drive_D (/home/u/.config/quillery/runo.sys, line 3)");
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/drive"));  // nothing is made
  std::filesystem::create_directories(folder.path() + "/drive/runo");
  // The folder alone satisfies the check: ql1.dat still does not exist, and the result is 0,
  // meaning no error.
  EXPECT_EQ(error_of([&] { check_database_folder("D:\\runo\\ql1.dat", settings); }), 0);
}

TEST(DatabaseFolder, TheDefaultDriveIsNotChecked) {
  TempFolder folder;
  // The share folder is missing, so a check that did look at the default drive would report an
  // error instead of 0.
  const ScopedEnv data_home("XDG_DATA_HOME", (folder.path() + "/share").c_str());
  // prepare_default_drive makes these folders; the check leaves them to it.
  EXPECT_EQ(error_of([] { check_database_folder("D:\\runo\\ql1.dat", {}); }), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/share"));
}

}  // namespace
}  // namespace quill
