#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/fatal.hpp"
#include "platform/base/settings.hpp"

namespace quill {
namespace {

TEST(Settings, DefaultsWhenEmpty) {
  for (const char* text : {"", "\n\n", "# only a comment\n   \n\t# another\n"}) {
    const PlatformSettings s = parse_settings(text, "runo.sys");
    EXPECT_TRUE(s.drives.empty());
    EXPECT_EQ(s.tab_width, 8);
  }
}

TEST(Settings, DrivesAndTabWidth) {
  const PlatformSettings s = parse_settings(
      "# where the drives are\r\n"
      "drive_d = /srv/notes\r\n"
      "  drive_E=/mnt/e dir  \n"
      "\n"
      "tab_width = 4\n"
      "drive_d = /srv/other\n",
      "runo.sys");
  EXPECT_EQ(s.drives.size(), 2u);
  EXPECT_EQ(s.drives.at('D'), "/srv/other");  // the later line wins
  EXPECT_EQ(s.drives.at('E'), "/mnt/e dir");
  EXPECT_EQ(s.tab_width, 4);
  EXPECT_EQ(parse_settings("tab_width=1", "f").tab_width, 1);
  EXPECT_EQ(parse_settings("tab_width = 32", "f").tab_width, 32);
}

TEST(Settings, BadLinesNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"no equals sign", "runo.sys, line 1"},
      {"# ok\n\ntab_width = 0\n", "runo.sys, line 3"},
      {"tab_width = 33", "runo.sys, line 1"},
      {"tab_width = eight", "runo.sys, line 1"},
      {"tab_width = 8x", "runo.sys, line 1"},
      {"tab_width =", "runo.sys, line 1"},
      {"tab_width = -4", "runo.sys, line 1"},
      {"drive_d =", "runo.sys, line 1"},
      {"drive_dd = /x", "runo.sys, line 1"},
      {"drive_1 = /x", "runo.sys, line 1"},
      {"tab_width = 4\ncolour = blue", "runo.sys, line 2"},
      {"= value", "runo.sys, line 1"},
      {"shell = /bin/sh", "runo.sys, line 1"},
  };
  for (const auto& c : cases) {
    try {
      parse_settings(c.text, "runo.sys");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

TEST(Settings, ReadFromFile) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quillery-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = (folder / "runo.sys").string();
  EXPECT_EQ(read_settings_file(path).tab_width, 8);  // missing: the defaults
  {
    std::ofstream out(path);
    out << "tab_width = 3\ndrive_c = " << folder.string() << "\n";
  }
  const PlatformSettings s = read_settings_file(path);
  EXPECT_EQ(s.tab_width, 3);
  EXPECT_EQ(s.drives.at('C'), folder.string());
  {
    std::ofstream out(path);
    out << "tab_width = 3\nbogus\n";
  }
  try {
    read_settings_file(path);
    ADD_FAILURE() << "accepted";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::bad_settings);
    EXPECT_NE(std::string(e.what()).find(path + ", line 2"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(folder);
}

// Anything but a regular file under the settings name is refused at once,
// without waiting on it: a pipe with no writer would otherwise hold the
// program before its first screen. The alarm ends the test if it hangs.
TEST(Settings, OnlyARegularFileIsRead) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quillery-settings-kinds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
  };
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "a folder"},
      {"a link to nothing",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".missing", p); },
       "does not exist"},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = (folder / "runo.sys").string();
    std::filesystem::remove_all(path);
    c.make(path);
    ::alarm(10);
    try {
      read_settings_file(path);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings);
      const std::string message = e.what();
      EXPECT_EQ(message.find(path), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    ::alarm(0);
    std::filesystem::remove_all(path);
  }
  // A link to a regular file is still read.
  const auto target = (folder / "real.sys").string();
  {
    std::ofstream out(target);
    out << "tab_width = 5\n";
  }
  std::filesystem::create_symlink(target, folder / "runo.sys");
  EXPECT_EQ(read_settings_file((folder / "runo.sys").string()).tab_width, 5);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quill
