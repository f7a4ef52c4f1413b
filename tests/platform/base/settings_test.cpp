/*
 * Checks how settings text becomes a PlatformSettings and which file that text is taken from. Most
 * tests hand a string to parse_settings together with a file name, which comes back in the error
 * messages; others write real files and go through read_settings_file, which adds rules on
 * missing, special and oversized files. Refusals arrive as PlatformError, so those tests call
 * inside a try block and put ADD_FAILURE right after the call, where it is reached only if the bad
 * input was accepted. Results that depend on HOME or XDG_CONFIG_HOME are pinned with a ScopedEnv
 * that must be alive during the call, and one test also moves the process's current directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/base/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

TEST(Settings, DefaultsWhenEmpty) {
  // Lines of nothing but blanks are skipped like empty ones, and a comment may be indented.
  for (const char* text : {"", "\n\n", "# only a comment\n   \n\t# another\n"}) {
    const PlatformSettings s = parse_settings(text, "runo.sys");
    EXPECT_TRUE(s.drives.empty());
    EXPECT_EQ(s.tab_width, 8);
  }
}

TEST(Settings, DrivesAndTabWidth) {
  // One text mixes line ends, missing and extra blanks around the key and the equals sign, and
  // both cases of the drive letter. The blank inside "/mnt/e dir" belongs to the value, while the
  // two after it are dropped.
  const PlatformSettings s = parse_settings(
      "# where the drives are\r\n"
      "drive_d = /srv/notes\r\n"
      "  drive_E=/mnt/e dir  \n"
      "\n"
      "tab_width = 4\n"
      "drive_d = /srv/other\n",
      "runo.sys");
  // Three drive lines give two entries, because drive_d appears twice and the letter is stored in
  // upper case.
  EXPECT_EQ(s.drives.size(), 2u);
  EXPECT_EQ(s.drives.at('D'), "/srv/other");  // the later line wins
  EXPECT_EQ(s.drives.at('E'), "/mnt/e dir");
  EXPECT_EQ(s.tab_width, 4);
  // 1 and 32 are the ends of the accepted range; 0 and 33 are refused in the next test.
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
  const testing::TempFolder temp;
  const std::filesystem::path folder = temp.path();
  const auto path = (folder / "runo.sys").string();
  EXPECT_EQ(read_settings_file(path).tab_width, 8);  // missing: the defaults
  {
    // The inner scope closes the stream, which puts the buffered text on disk before
    // read_settings_file opens the same path.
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
}

// Anything but a regular file under the settings name is refused at once,
// without waiting on it: a pipe with no writer would otherwise hold the
// program before its first screen. The alarm ends the test if it hangs.
TEST(Settings, OnlyARegularFileIsRead) {
  const testing::TempFolder temp;
  const std::filesystem::path folder = temp.path();
  struct Case {
    const char* what;
    // The lambdas below capture nothing and so convert to this plain function pointer. They return
    // void because ASSERT_EQ needs that; a failed assertion leaves only the lambda, and the loop
    // body carries on.
    void (*make)(const std::string& path);
    const char* reason;
  };
  // A link to nothing differs from no file at all: the missing file in ReadFromFile gives the
  // defaults, but a name that exists and leads nowhere is an error.
  const Case cases[] = {
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "a folder"},
      {"a link to nothing",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".missing", p); },
       "does not exist"},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = (folder / "runo.sys").string();
    // remove_all does not follow links, so for the device case only the link goes, not /dev/zero.
    std::filesystem::remove_all(path);
    c.make(path);
    ::alarm(10);
    try {
      read_settings_file(path);
      ADD_FAILURE() << "accepted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings);
      const std::string message = e.what();
      // Position 0 means the message begins with the path, not merely that it holds it somewhere.
      EXPECT_EQ(message.find(path), 0u) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    ::alarm(0);
    // The name must be free again after the last case, or create_symlink below would throw.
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
}

using testing::ScopedEnv;

TEST(Settings, TableOfSettingsFiles) {
  const ScopedEnv home("HOME", "/home/u");
  struct Case {
    const char* text;
    const char* drive_d;  // nullptr: not mapped
    // Counted from 1 like the lines in messages; the 0 in rows without a drive is never compared.
    int drive_d_line;
    TextEncoding encoding;
  };
  // A tilde counts only at the start of the value and only when it stands alone or before a slash,
  // so "~user" and "/a/~/b" stay as written. $HOME must be the whole name, so $HOMEWORK is
  // untouched, while the braces in ${HOME}WORK end the name early and give "/home/uWORK".
  // Replacement is plain text: "${HOME}/a/${HOME}" becomes "/home/u" + "/a/" + "/home/u", and the
  // double slash stays. Other variables are not expanded.
  const Case cases[] = {
      {"", nullptr, 0, TextEncoding::cp437},
      {"drive_D = /srv/notes", "/srv/notes", 1, TextEncoding::cp437},
      {"# notes\n\ndrive_d = ~/notes\n", "/home/u/notes", 3, TextEncoding::cp437},
      {"drive_D = ~", "/home/u", 1, TextEncoding::cp437},
      {"drive_D = $HOME/notes", "/home/u/notes", 1, TextEncoding::cp437},
      {"drive_D = ${HOME}/a/${HOME}", "/home/u/a//home/u", 1, TextEncoding::cp437},
      {"drive_D = /mnt/$HOME", "/mnt//home/u", 1, TextEncoding::cp437},
      {"drive_D = $HOMEWORK/x", "$HOMEWORK/x", 1, TextEncoding::cp437},
      {"drive_D = ${HOME}WORK", "/home/uWORK", 1, TextEncoding::cp437},
      {"drive_D = ~user/notes", "~user/notes", 1, TextEncoding::cp437},
      {"drive_D = /a/~/b", "/a/~/b", 1, TextEncoding::cp437},
      {"drive_D = $USER/x", "$USER/x", 1, TextEncoding::cp437},
      {"drive_D = /one\ndrive_d = /two\n", "/two", 2, TextEncoding::cp437},
      {"export_encoding = utf8", nullptr, 0, TextEncoding::utf8},
      {"export_encoding = cp437", nullptr, 0, TextEncoding::cp437},
      {"export_encoding=utf8\r\ndrive_D = ~/n\r\n", "/home/u/n", 2, TextEncoding::utf8},
      {"export_encoding = utf8\nexport_encoding = cp437", nullptr, 0, TextEncoding::cp437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PlatformSettings s = parse_settings(c.text, "/etc/runo.sys");
    EXPECT_EQ(s.file, "/etc/runo.sys");
    EXPECT_EQ(s.export_encoding, c.encoding);
    // Unmapped rows stop here, since at() would throw for a missing drive.
    if (c.drive_d == nullptr) {
      EXPECT_FALSE(s.drives.contains('D'));
      continue;
    }
    ASSERT_TRUE(s.drives.contains('D'));
    EXPECT_EQ(s.drives.at('D'), c.drive_d);
    EXPECT_EQ(s.drive_lines.at('D'), c.drive_d_line);
  }
}

TEST(Settings, ExportEncodingIsOneOfTwo) {
  // Values are matched exactly, with case and without aliases, so even "UTF8" and "utf-8" are
  // refused.
  for (const char* text : {"export_encoding = UTF8", "export_encoding = utf-8",
                           "export_encoding =", "export_encoding = latin1"}) {
    std::string message;
    try {
      parse_settings(text, "runo.sys");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings) << text;
      EXPECT_NE(std::string(e.what()).find("export_encoding must be cp437 or utf8"),
                std::string::npos)
          << e.what();
    }
  }
}

// The PC's colours unless the terminal's own are asked for; nothing else.
TEST(Settings, ColoursArePcOrTerminal) {
  struct Case {
    const char* text;
    ColourChoice choice;
  };
  const Case cases[] = {
      {"", ColourChoice::pc},
      {"colours = terminal", ColourChoice::terminal},
      {"colours=pc", ColourChoice::pc},
      {"colours = terminal  # my scheme", ColourChoice::terminal},
      {"colours = terminal\ncolours = pc", ColourChoice::pc},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_settings(c.text, "runo.sys").colours, c.choice) << c.text;
  for (const char* text : {"colours = PC", "colours =", "colours = 256", "colors = pc"}) {
    try {
      parse_settings(text, "runo.sys");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), error::bad_settings) << text;
      // Two messages are allowed because "colors" fails as an unknown key, while the other three
      // fail on their value.
      const bool named = std::string(e.what()).find("colours must be pc or terminal") !=
                             std::string::npos ||
                         std::string(e.what()).find("unknown setting") != std::string::npos;
      EXPECT_TRUE(named) << e.what();
    }
  }
}

// The switches, each off by default and on only when asked.
TEST(Settings, SwitchesAreOffUnlessSwitchedOn) {
  struct Switch {
    const char* name;
    // A pointer to member lets one loop body read whichever flag belongs to the name.
    bool PlatformSettings::*field;
  };
  for (const auto& [name, field] :
       {Switch{"mouse", &PlatformSettings::mouse}, Switch{"clipboard", &PlatformSettings::clipboard}}) {
    SCOPED_TRACE(name);
    const std::string n = name;
    EXPECT_FALSE(parse_settings("", "runo.sys").*field);
    EXPECT_TRUE(parse_settings(n + " = on", "runo.sys").*field);
    EXPECT_FALSE(parse_settings(n + " = on\n" + n + "=off", "runo.sys").*field);
    EXPECT_TRUE(parse_settings(n + " = on # with a comment", "runo.sys").*field);
    // "on#x" is refused because a # with no blank before it is part of the value, unlike the " #
    // with a comment" accepted above.
    for (const std::string value : {"yes", "ON", "", "on#x"}) {
      try {
        parse_settings(n + " = " + value, "runo.sys");
        ADD_FAILURE() << "accepted: " << value;
      } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find(n + " must be on or off"), std::string::npos)
            << e.what();
      }
    }
  }
}

// What a file written by hand holds around its settings.
TEST(Settings, CommentsAfterValuesAndAByteOrderMark) {
  // A # starts a comment only after a blank or a tab. In the drive_d line the first # follows "a"
  // and stays, the second follows blanks and is cut together with them, which leaves "/srv/a#b".
  // The comment after utf8 may be empty.
  const PlatformSettings s = parse_settings(
      "\xEF\xBB\xBFmouse = on\n"
      "tab_width = 4\t# narrow\n"
      "drive_d = /srv/a#b   # a folder with a hash in its name\n"
      "export_encoding = utf8 #\n",
      "runo.sys");
  EXPECT_TRUE(s.mouse);
  EXPECT_EQ(s.tab_width, 4);
  EXPECT_EQ(s.drives.at('D'), "/srv/a#b");
  EXPECT_EQ(s.export_encoding, TextEncoding::utf8);
  // A mark anywhere but at the start is no part of the format.
  EXPECT_THROW(parse_settings("tab_width = 4\n\xEF\xBB\xBFmouse = on", "runo.sys"),
               PlatformError);
}

// A NUL in the file shows in the message as \x00, and the reason follows it.
TEST(Settings, ANulInAMessageIsShown) {
  try {
    // The length is given because a string built from the bare literal would end at the NUL.
    parse_settings(std::string("mo\0use = on", 12), "runo.sys");
    ADD_FAILURE() << "accepted";
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()), "runo.sys, line 1: unknown setting \"mo\\x00use\"");
  }
  // The escaping holds for a PlatformError built directly, so it does not depend on the parser.
  EXPECT_EQ(std::string(PlatformError(1, std::string("a\0b", 3)).what()), "a\\x00b");
}

// A file over 1 MB is refused with a clear error, unread.
TEST(Settings, AFileOverOneMegabyteIsRefused) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quillery-settings-size-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = (folder / "runo.sys").string();
  const std::string line = "# padding padding padding padding padding padding\n";
  {
    std::ofstream out(path);
    out << "tab_width = 5\n";
    // file_size sees only what has reached the disk, so each line is flushed before the next
    // check; otherwise the loop would run on past the limit. It stops when one more 50-byte line
    // would no longer fit, which leaves the file at or just under max_settings_size.
    while (std::filesystem::file_size(path) + line.size() <= std::size_t(max_settings_size)) {
      out << line;
      out.flush();
    }
  }
  EXPECT_EQ(read_settings_file(path).tab_width, 5);  // up to the limit: read
  {
    std::ofstream out(path, std::ios::app);
    // The loop above ended because this line did not fit, so appending it is sure to pass the
    // limit.
    out << line;
  }
  try {
    read_settings_file(path);
    ADD_FAILURE() << "accepted";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::bad_settings);
    EXPECT_NE(std::string(e.what()).find("larger than 1 MB"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(folder);
}

TEST(Settings, HomeComesFromTheEnvironmentElseThePasswordFile) {
  {
    const ScopedEnv home("HOME", "/somewhere/else");
    EXPECT_EQ(home_folder(), "/somewhere/else");
    EXPECT_EQ(expand_home("~/x"), "/somewhere/else/x");
  }
  const ScopedEnv no_home("HOME", nullptr);
  // The account's real home folder differs from machine to machine, so the test asks only that
  // there is one and that expand_home uses the same.
  EXPECT_FALSE(home_folder().empty());
  EXPECT_EQ(expand_home("~/x"), home_folder() + "/x");
}

// The file in the current directory wins; without one the configuration
// folder's is used, whether or not it is there.
TEST(Settings, FileIsLookedForHereThenInTheConfigurationFolder) {
  const testing::TempFolder temp;
  const std::filesystem::path folder = temp.path();
  std::filesystem::create_directories(folder / "work");
  // The current directory belongs to the whole process and decides what settings_file_path finds,
  // so it is kept here and put back at the end for the tests that follow.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder / "work");
  const ScopedEnv home("HOME", (folder / "home").c_str());
  {
    const ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
    EXPECT_EQ(settings_file_path(), (folder / "config/quillery/runo.sys").string());
  }
  // An unset, an empty and a relative XDG_CONFIG_HOME all fall back to .config under HOME. The
  // cast gives the list a single element type, which a bare nullptr beside string literals would
  // not.
  for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    const ScopedEnv config_home("XDG_CONFIG_HOME", config);
    EXPECT_EQ(settings_file_path(), (folder / "home/.config/quillery/runo.sys").string());
  }
  {
    const ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the next call.
    std::ofstream(folder / "work/runo.sys") << "tab_width = 2\n";
    EXPECT_EQ(settings_file_path(), "runo.sys");
    // Even a runo.sys here that is no file at all is the one looked at (and
    // refused), not passed over for another.
    std::filesystem::remove(folder / "work/runo.sys");
    std::filesystem::create_directory(folder / "work/runo.sys");
    EXPECT_EQ(settings_file_path(), "runo.sys");
  }
  // The configuration folder's file is read as any other.
  std::filesystem::create_directories(folder / "config/quillery");
  std::ofstream(folder / "config/quillery/runo.sys") << "tab_width = 5\n";
  EXPECT_EQ(read_settings_file((folder / "config/quillery/runo.sys").string()).tab_width, 5);
  std::filesystem::current_path(previous);
}

// The folder --sync uses alone: the home folder put in as for a drive, and
// none unless set.
TEST(Settings, SyncFolder) {
  const ScopedEnv home("HOME", "/home/someone");
  // An empty string stands for no folder set, and writing the key with no value is refused below
  // instead of giving the same result.
  EXPECT_EQ(parse_settings("", "runo.sys").sync_folder, "");
  EXPECT_EQ(parse_settings("sync_folder = ~/notes-git", "runo.sys").sync_folder,
            "/home/someone/notes-git");
  EXPECT_EQ(parse_settings("sync_folder = /srv/notes  # the shared one", "runo.sys").sync_folder,
            "/srv/notes");
  try {
    parse_settings("sync_folder =", "runo.sys");
    ADD_FAILURE() << "an empty sync_folder was accepted";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), error::bad_settings);
    EXPECT_NE(std::string(e.what()).find("sync_folder: needs a folder"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace quill
