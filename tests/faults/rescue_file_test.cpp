// The rescue file written when the terminal goes away while the editor holds
// a changed text: where it goes, who may read it, and that it never
// replaces a file that is already there.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/rescue.hpp"
#include "temp_folder.hpp"

namespace quill {
namespace {

using testing::TempFolder;
using testing::permission_bits;
using testing::read_whole_file;

class RescueFileTest : public ::testing::Test {
 protected:
  void SetUp() override { set_rescue_folder(folder.path()); }
  void TearDown() override {
    set_rescue_source({});
    set_rescue_folder("");
  }

  static RescueSource text_source(std::string name, std::string text) {
    return [name, text] { return std::optional<RescueText>(RescueText{name, text}); };
  }

  TempFolder folder;
};

TEST_F(RescueFileTest, WritesTheWholeTextBesideTheDatabaseForTheOwnerOnly) {
  // A text with every byte value but 0, and lines ending in line feeds.
  std::string text = "first line\nsecond line\n";
  for (int b = 1; b < 256; ++b) text += char(b);
  RescueGuard guard(text_source("Shopping", text));
  const mode_t old_mask = ::umask(0);  // a careless umask must not widen the file
  const auto path = write_rescue_file();
  ::umask(old_mask);

  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(folder.path()));
  EXPECT_TRUE(std::filesystem::path(*path).filename().string().starts_with("quillery-rescue-Shopping-"));
  EXPECT_EQ(read_whole_file(*path), text);
  EXPECT_EQ(permission_bits(*path), 0600u);
}

TEST_F(RescueFileTest, NothingIsWrittenWithoutAChangedText) {
  struct Case {
    const char* what;
    RescueSource source;
  };
  const Case cases[] = {
      {"no source registered", {}},
      {"the source has nothing to rescue", [] { return std::optional<RescueText>(); }},
      {"the source fails", []() -> std::optional<RescueText> { throw std::runtime_error("gone"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_rescue_source(c.source);
    EXPECT_FALSE(write_rescue_file().has_value());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
}

TEST_F(RescueFileTest, TheGuardUnregistersItsSourceWhenTheEditorReturns) {
  {
    RescueGuard guard(text_source("a", "text"));
  }
  EXPECT_FALSE(write_rescue_file().has_value());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(RescueFileTest, RescuesInTheSameSecondNeverOverwriteEachOther) {
  std::set<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    RescueGuard guard(text_source("same", "version " + std::to_string(i)));
    const auto path = write_rescue_file();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(read_whole_file(*path), "version " + std::to_string(i));
    paths.insert(*path);
  }
  EXPECT_EQ(paths.size(), 5u);
}

TEST_F(RescueFileTest, AFileOrLinkAlreadyThereIsLeftAlone) {
  // The first rescue shows which name a rescue in this second takes first;
  // that name then becomes a link to another file, which must stay as it was.
  RescueGuard guard(text_source("victim", "rescued text"));
  const auto first = write_rescue_file();
  ASSERT_TRUE(first.has_value());
  const std::string victim = folder.file("victim.txt");
  { std::ofstream(victim) << "precious"; }
  const std::string taken = *first;
  std::filesystem::remove(taken);
  std::filesystem::create_symlink(victim, taken);

  const auto second = write_rescue_file();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, taken);
  EXPECT_EQ(read_whole_file(victim), "precious");
  EXPECT_EQ(read_whole_file(*second), "rescued text");
}

TEST_F(RescueFileTest, TheNoteNameCannotLeadTheFileOutOfTheFolder) {
  const std::string names[] = {"../../etc/passwd", "/tmp/x", "a\\b:c", "\x8e\x99", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RescueGuard guard(text_source(name, "t"));
    const auto path = write_rescue_file();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(folder.path()));
    const std::string file = std::filesystem::path(*path).filename().string();
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_EQ(file.find(".."), std::string::npos);
  }
}

TEST_F(RescueFileTest, AnUnwritableFolderGivesNothingAndNoException) {
  set_rescue_folder(folder.file("no-such-folder"));
  RescueGuard guard(text_source("n", "t"));
  std::optional<std::string> path;
  EXPECT_NO_THROW(path = write_rescue_file());
  EXPECT_FALSE(path.has_value());
}

}  // namespace
}  // namespace quill
