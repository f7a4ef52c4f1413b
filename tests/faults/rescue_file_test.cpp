// The rescue file written when the program ends while the editor, or a
// save, holds a text not yet stored: where it goes, and where next when a
// place cannot take it, who may read it, and that it never replaces a file
// that is already there nor leaves one half written.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/cp437.hpp"
#include "platform/base/rescue.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

using testing::become_plain_user;
using testing::ChildOutcome;
using testing::permission_bits;
using testing::read_whole_file;
using testing::run_in_child;
using testing::TempFolder;

// The rescue folder and the registered source live outside the fixture, since write_rescue_file()
// takes no argument. Each test therefore starts by pointing the folder at its own temporary one
// and ends with both cleared, or a later test would see what this one left registered.
class RescueFileTest : public ::testing::Test {
 protected:
  void SetUp() override { set_rescue_folder(folder.path()); }
  void TearDown() override {
    set_rescue_source({});
    set_rescue_folder("");
  }

  // The source is a function called later, possibly more than once, so the lambda holds its own
  // copies of name and text and hands out a new RescueText at each call. Capturing by reference
  // would leave it reading parameters that are gone once this returns.
  static RescueSource text_source(std::string name, std::string text) {
    return [name, text] { return std::optional<RescueText>(RescueText{name, text}); };
  }

  TempFolder folder;
};

TEST_F(RescueFileTest, WritesTheWholeTextBesideTheDatabaseForTheOwnerOnly) {
  // A text with every byte value but 0, and lines ending in line feeds.
  std::string text = "first line\nsecond line\n";
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int b = 1; b < 256; ++b) text += char(b);
  RescueGuard guard(text_source("Shopping", text));
  // The mask belongs to the whole process. It is put back straight after the write, before an
  // ASSERT can leave the test, and while it is 0 the mode the writer asks for is the mode the file
  // gets, so 0600 below has to come from the writer itself.
  const mode_t old_mask = ::umask(0);  // a careless umask must not widen the file
  const auto path = write_rescue_file().path;
  ::umask(old_mask);

  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(folder.path()));
  EXPECT_TRUE(
      std::filesystem::path(*path).filename().string().starts_with("quillery-rescue-Shopping-"));
  // As UTF-8, as --print writes a note, so that it goes back byte for byte.
  EXPECT_EQ(read_whole_file(*path), cp437::to_utf8(text));
  // The way back must give the same bytes for every value from 1 to 255, so no two of them may end
  // up as the same UTF-8 text.
  EXPECT_EQ(cp437::from_utf8(read_whole_file(*path), /*keep_symbols=*/true).bytes, text);
  EXPECT_EQ(permission_bits(*path), 0600u);
}

TEST_F(RescueFileTest, NothingIsWrittenWithoutAChangedText) {
  struct Case {
    const char* what;
    RescueSource source;
  };
  // An unset function, an empty optional and an exception must all end the same way. The exception
  // has to be caught inside write_rescue_file(), as nothing here would catch it.
  const Case cases[] = {
      {"no source registered", {}},
      {"the source has nothing to rescue", [] { return std::optional<RescueText>(); }},
      {"the source fails", []() -> std::optional<RescueText> { throw std::runtime_error("gone"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_rescue_source(c.source);
    // had_text is what tells "nothing to rescue" from "a text that no place would take": the
    // latter has had_text true and path empty, as the case without any place shows further down.
    EXPECT_FALSE(write_rescue_file().had_text);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
}

// The inner braces end the guard in the ordinary way, with no exception passing through, so no
// copy of its text may be kept. Leaving by an exception is the opposite case and has its own test
// below.
TEST_F(RescueFileTest, TheGuardUnregistersItsSourceWhenTheEditorReturns) {
  { RescueGuard guard(text_source("a", "text")); }
  EXPECT_FALSE(write_rescue_file().had_text);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(RescueFileTest, RescuesInTheSameSecondNeverOverwriteEachOther) {
  std::set<std::string> paths;
  // The time in a file name goes down to the second, so quick repeats want the same name and need
  // a further number to tell them apart. The set drops duplicates: five entries at the end mean
  // five different files.
  for (int i = 0; i < 5; ++i) {
    RescueGuard guard(text_source("same", "version " + std::to_string(i)));
    const auto path = write_rescue_file().path;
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
  const auto first = write_rescue_file().path;
  ASSERT_TRUE(first.has_value());
  const std::string victim = folder.file("victim.txt");
  { std::ofstream(victim) << "precious"; }
  const std::string taken = *first;
  // The file has to go first, as create_symlink throws when something already has that name. A
  // writer that opened the name without insisting on a new file would then follow the link and
  // replace "precious".
  std::filesystem::remove(taken);
  std::filesystem::create_symlink(victim, taken);

  const auto second = write_rescue_file().path;
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, taken);
  EXPECT_EQ(read_whole_file(victim), "precious");
  EXPECT_EQ(read_whole_file(*second), "rescued text");
}

TEST_F(RescueFileTest, TheNoteNameCannotLeadTheFileOutOfTheFolder) {
  // The names try to climb out, to be an absolute path, to bring in other separators and bytes
  // above 127, and to be empty. Each must still give a file directly in the rescue folder; the
  // empty one may not make the rescue fail.
  const std::string names[] = {"../../etc/passwd", "/tmp/x", "a\\b:c", "\x8e\x99", ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RescueGuard guard(text_source(name, "t"));
    const auto path = write_rescue_file().path;
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), std::filesystem::path(folder.path()));
    const std::string file = std::filesystem::path(*path).filename().string();
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_EQ(file.find(".."), std::string::npos);
  }
}

// --- where a rescue goes when a place cannot take it ----------------------

// The files in a folder, hidden ones too.
std::vector<std::string> files_in(const std::string& folder) {
  // The names come in whatever order the file system gives, so callers that depend on order sort
  // them. The error_code forms are used for both opening and stepping because the plain ones
  // throw; a folder that cannot be read gives an empty list.
  std::vector<std::string> names;
  std::error_code missing;
  for (std::filesystem::directory_iterator it(folder, missing), end; !missing && it != end;
       it.increment(missing))
    names.push_back(it->path().filename().string());
  return names;
}

TEST(RescuePlaces, TheDatabaseFolderThenTheCurrentOneThenTheTemporaryOne) {
  struct Case {
    const char* database;
    const char* current;
    const char* tmpdir;  // nullptr: TMPDIR unset
    std::vector<std::string> expected;
  };
  // The order is database, current, temporary, with repeats dropped. An unset or empty TMPDIR
  // means /tmp, and an empty database folder is left out. Paths are compared after tidying:
  // "/data/runo/" and "/data/./runo" both equal "/data/runo", so that row leaves one place. In the
  // last row /tmp is already first and is not added again.
  const Case cases[] = {
      {"/data/runo", "/home/u", "/var/tmp", {"/data/runo", "/home/u", "/var/tmp"}},
      {"/data/runo", "/home/u", nullptr, {"/data/runo", "/home/u", "/tmp"}},
      {"/data/runo", "/home/u", "", {"/data/runo", "/home/u", "/tmp"}},
      {"/data/runo", "/data/runo", nullptr, {"/data/runo", "/tmp"}},
      {"/data/runo", "/data/runo/", "/data/./runo", {"/data/runo"}},
      {"", "/home/u", "/var/tmp", {"/home/u", "/var/tmp"}},
      {"/tmp", "/home/u", nullptr, {"/tmp", "/home/u"}},
  };
  for (const Case& c : cases) {
    // The check for nullptr is needed because building a std::string from a null pointer is
    // undefined.
    SCOPED_TRACE(std::string(c.database) + " | " + c.current + " | " +
                 (c.tmpdir ? c.tmpdir : "unset"));
    EXPECT_EQ(rescue_places(c.database, c.current, c.tmpdir), c.expected);
  }
}

TEST(RescueFallback, EachPlaceThatCannotTakeTheTextIsPassedOver) {
  // Three candidate folders; each case spoils some of them in one way.
  enum class Spoil { none, missing, a_file, a_link_to_nowhere };
  struct Case {
    const char* what;
    Spoil first, second, third;
    int taken_by;  // index of the folder that holds the rescue, -1: none
  };
  // taken_by is the first unspoiled folder. With the first missing and the second a file, index 2
  // takes the text; with the third missing too, none does.
  const Case cases[] = {
      {"every place fine", Spoil::none, Spoil::none, Spoil::none, 0},
      {"database folder gone", Spoil::missing, Spoil::none, Spoil::none, 1},
      {"database folder is a file", Spoil::a_file, Spoil::none, Spoil::none, 1},
      {"database folder is a dangling link", Spoil::a_link_to_nowhere, Spoil::none, Spoil::none, 1},
      {"only the temporary folder left", Spoil::missing, Spoil::a_file, Spoil::none, 2},
      {"no place at all", Spoil::missing, Spoil::a_file, Spoil::missing, -1},
  };
  const std::string text = "line one\nline two\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case keeps one case's spoiled places from standing in the way of the
    // next.
    TempFolder root;
    std::vector<std::string> places;
    const Spoil spoils[] = {c.first, c.second, c.third};
    for (int i = 0; i < 3; ++i) {
      const std::string place = root.file("place" + std::to_string(i));
      // A missing place is simply never made. A file in the folder's place makes any path beneath
      // it fail, and the link names a target that is not created, so it looks present in a listing
      // but cannot be entered.
      switch (spoils[i]) {
        case Spoil::none: std::filesystem::create_directory(place); break;
        case Spoil::missing: break;
        case Spoil::a_file: std::ofstream(place) << "not a folder"; break;
        case Spoil::a_link_to_nowhere:
          std::filesystem::create_directory_symlink(root.file("nowhere"), place);
          break;
      }
      // Spoiled places are listed too, so that an index into places is the same number as
      // taken_by.
      places.push_back(place);
    }

    const RescueOutcome outcome = write_rescue_text({"Plans", text}, places, std::time(nullptr));
    EXPECT_TRUE(outcome.had_text);
    if (c.taken_by < 0) {
      EXPECT_FALSE(outcome.path.has_value());
      // When all fail, each place must have given its own reason, and the report must name every
      // one so the user can see what was tried.
      ASSERT_EQ(outcome.refusals.size(), 3u);
      const std::string report = rescue_report(outcome);
      for (const std::string& place : places)
        EXPECT_NE(report.find(place + ": "), std::string::npos) << report;
      // There is no path in this case, and the checks below would dereference an empty optional.
      continue;
    }
    ASSERT_TRUE(outcome.path.has_value()) << rescue_report(outcome);
    EXPECT_EQ(std::filesystem::path(*outcome.path).parent_path(),
              std::filesystem::path(places[c.taken_by]));
    EXPECT_EQ(read_whole_file(*outcome.path), text);
    EXPECT_EQ(permission_bits(*outcome.path), 0600u);
    // One refusal for each place tried before the one that took the text: taken_by 2 means two
    // refusals, and 0 means none. Places after it are not tried.
    EXPECT_EQ(outcome.refusals.size(), std::size_t(c.taken_by));
    // Once the text is kept somewhere, the report gives just that path and does not mention the
    // places passed over.
    EXPECT_EQ(rescue_report(outcome), "unsaved text kept in " + *outcome.path);
    // The one rescue file and nothing else: no temporary file left behind.
    EXPECT_EQ(files_in(places[c.taken_by]).size(), 1u);
  }
}

// Runs the body in a child process and gives back what it wrote to the
// result file; the child's own exit is its verdict.
std::string in_child(const TempFolder& folder, const std::function<std::string()>& body) {
  const std::string result = folder.file("result");
  // The left side of << is evaluated first, so the result file is opened before the body runs and
  // written after it returns. A body that becomes another user can thus still give its answer, but
  // a tight file size limit has to be lifted before it returns.
  const ChildOutcome outcome = run_in_child([&] { std::ofstream(result) << body(); });
  EXPECT_TRUE(outcome.finished);
  std::string written = read_whole_file(result);
  // Some tests use this same folder as the rescue place and count its files afterwards, so the
  // result file must be gone by then.
  std::filesystem::remove(result);
  return written;
}

TEST(RescueFallback, AFileSizeLimitCutsTheTextIntoPiecesThatEachFit) {
  // With SIGXFSZ ignored, as the program has it, a write past the limit
  // would fail with EFBIG: a text over the limit goes into pieces of at
  // most the limit instead, in the first place, and nothing else is left.
  struct Case {
    const char* what;
    std::size_t text_size;
    std::size_t pieces;  // 0: one whole file
  };
  // The limit is 16384 bytes. That size exactly still fits one file, 16385 needs two, and 64 *
  // 1024 + 5 = 65541 is four full pieces and one of 5 bytes.
  const Case cases[] = {
      {"a text under the limit", 1000, 0},
      {"a text of exactly the limit", 16 * 1024, 0},
      {"a text one byte over the limit", 16 * 1024 + 1, 2},
      {"a text over the limit", 64 * 1024 + 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    const std::vector<std::string> places = {root.file("a"), root.file("b")};
    for (const auto& place : places) std::filesystem::create_directory(place);
    std::string text;
    // The alphabet does not divide the limit evenly: 16384 % 26 is 4, so the second piece starts
    // with 'e' and the third with 'i'. Pieces joined in the wrong order would therefore not give
    // the text back.
    for (std::size_t i = 0; text.size() < c.text_size; ++i) text += char('a' + i % 26);
    const std::string report = in_child(root, [&] {
      // Left at its default, the signal would end the child at the first write past the limit,
      // before an error could be returned. The limit is not lifted here, since the short report
      // fits well below it.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{16 * 1024, 16 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      return rescue_report(write_rescue_text({"big", text}, places, std::time(nullptr)));
    });
    std::vector<std::string> files = files_in(places[0]);
    // Sorting by name puts the pieces in order, as they share the same base and their numbers are
    // equally wide.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files_in(places[1]), std::vector<std::string>{});
    // A piece count of 0 stands for one whole file, so at least one file is expected in every
    // case.
    ASSERT_EQ(files.size(), std::max<std::size_t>(c.pieces, 1)) << report;
    std::string whole;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string path = places[0] + "/" + files[i];
      const auto name = parse_rescue_file_name(path);
      ASSERT_TRUE(name.has_value()) << files[i];
      EXPECT_EQ(name->pieces, int(c.pieces));
      // Pieces count from 1 while i counts from 0; a whole file has piece 0 of 0.
      EXPECT_EQ(name->piece, c.pieces == 0 ? 0 : int(i) + 1);
      EXPECT_NE(report.find(path), std::string::npos) << report;
      const std::string piece = read_whole_file(path);
      EXPECT_LE(piece.size(), 16u * 1024);
      whole += piece;
    }
    EXPECT_EQ(whole, text);
    if (c.pieces > 0) {
      EXPECT_NE(report.find(std::to_string(c.pieces) + " pieces under the file size limit"),
                std::string::npos)
          << report;
    }
  }
}

TEST(RescueFallback, APieceEndsWhereACharacterStarts) {
  // Two-byte characters across every place a 10-byte limit would cut.
  TempFolder root;
  // The text is 2 + 20 * 2 = 42 bytes, and after "ab" every character starts at an even offset.
  // With a limit of 9 the first cut has to move back from 9 to 8, then come 16, 24, 32 and 40:
  // five pieces of 8 bytes and one of 2.
  std::string text = "ab";
  for (int i = 0; i < 20; ++i) text += "\xc3\xa9";  // é
  const std::string report = in_child(root, [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    // A soft limit, so that the child can write its result after it.
    const rlimit limit{9, RLIM_INFINITY}, none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The text is marked as UTF-8 already, so its bytes go out as they are. Without the mark it
    // would be taken for the editor's own character set and converted, and neither the sizes nor
    // the final comparison would hold.
    const RescueOutcome outcome =
        write_rescue_text({"accents", text, /*utf8=*/true}, {root.path()}, std::time(nullptr));
    ::setrlimit(RLIMIT_FSIZE, &none);
    return rescue_report(outcome);
  });
  std::vector<std::string> files = files_in(root.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 6u) << report;  // 2 + 40 bytes in pieces of 8 or 9
  std::string whole;
  for (const std::string& file : files) {
    const std::string piece = read_whole_file(root.file(file));
    EXPECT_LE(piece.size(), 9u);
    ASSERT_FALSE(piece.empty());
    // In UTF-8 a byte of the form 10xxxxxx continues a character. 0xC3 & 0xC0 is 0xC0, a start;
    // 0xA9 & 0xC0 is 0x80, a continuation. The check above for an empty piece makes reading
    // piece[0] valid.
    EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << file << " starts mid-character";
    whole += piece;
  }
  EXPECT_EQ(whole, text) << report;
}

TEST(RescueFallback, ALimitThatWouldNeedTooManyPiecesPassesThePlaceOver) {
  TempFolder root;
  // At 4 bytes a piece, 5000 bytes would take 1250 files, over the bound of 1000.
  const std::string text(5000, 'x');
  const std::string report = in_child(root, [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, RLIM_INFINITY}, none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const RescueOutcome outcome = write_rescue_text({"n", text}, {root.path()}, std::time(nullptr));
    ::setrlimit(RLIMIT_FSIZE, &none);
    return rescue_report(outcome);
  });
  EXPECT_NE(report.find("more than 1000 pieces"), std::string::npos) << report;
  // Passing the place over must leave nothing there, not even the pieces that would have fitted
  // within the bound.
  EXPECT_EQ(files_in(root.path()), std::vector<std::string>{});
}

TEST(RescueFallback, AReadOnlyFolderIsPassedOver) {
  // As an ordinary user: the superuser writes into any folder.
  TempFolder root;
  const std::vector<std::string> places = {root.file("locked"), root.file("open")};
  for (const auto& place : places) std::filesystem::create_directory(place);
  const std::string path = in_child(root, [&] {
    // The user change comes before the write, since permission bits do not stop the superuser.
    // Mode 0500 lets the folder be read and entered but no file be made in it.
    become_plain_user(root.path());
    ::chmod(places[0].c_str(), 0500);
    const RescueOutcome outcome = write_rescue_text({"n", "kept text"}, places, std::time(nullptr));
    ::chmod(places[0].c_str(), 0700);
    // The child can give back one string, so path and first refusal are joined with a bar and
    // split again below. A rescue that failed leaves the part before the bar empty, which the
    // parent folder check then reports.
    return outcome.path.value_or("") + "|" + (outcome.refusals.empty() ? "" : outcome.refusals[0]);
  });
  const std::string written = path.substr(0, path.find('|'));
  const std::string refusal = path.substr(path.find('|') + 1);
  EXPECT_EQ(std::filesystem::path(written).parent_path(), std::filesystem::path(places[1]));
  EXPECT_EQ(read_whole_file(written), "kept text");
  // A refusal is the place, a colon and the system's own message for the error, here EACCES.
  EXPECT_EQ(refusal, places[0] + ": Permission denied");
}

// A small file system filled to the last block (mounting needs the
// superuser; skipped otherwise): the rescue goes to the next place, and the
// full one is left without an empty or cut-off file.
TEST(RescueFallback, AFullDiskIsPassedOverWithoutAPartialFile) {
  // The mount is made in the test process itself, so this test depends on the user running it, and
  // skips again if the mount is refused for another reason.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs the superuser";
  TempFolder root;
  const std::string full = root.file("full"), next = root.file("next");
  std::filesystem::create_directory(full);
  std::filesystem::create_directory(next);
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  {
    std::ofstream filler(full + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Each block is flushed at once, because the stream would otherwise hold bytes back and the
    // full disk would show only later. At most 16 blocks of 4096 bytes fit in 64k; the first one
    // refused ends the loop, and the stream closes before the rescue is tried.
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  const std::string text(20000, 't');
  const RescueOutcome outcome = write_rescue_text({"n", text}, {full, next}, std::time(nullptr));
  // The listing must be taken while the file system is mounted, as its files vanish with it.
  // Unmounting comes before the first ASSERT, so a failed check cannot leave it mounted.
  const std::vector<std::string> left = files_in(full);
  ::umount(full.c_str());
  ASSERT_TRUE(outcome.path.has_value()) << rescue_report(outcome);
  EXPECT_EQ(std::filesystem::path(*outcome.path).parent_path(), std::filesystem::path(next));
  EXPECT_EQ(read_whole_file(*outcome.path), text);
  ASSERT_EQ(outcome.refusals.size(), 1u);
  EXPECT_EQ(outcome.refusals[0], full + ": No space left on device");
  // On a full disk a file may still be created though its bytes find no room, so a failed attempt
  // has to take its own file away again.
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// --- guards, kept copies and the count at the end -------------------------

TEST_F(RescueFileTest, AnInnerGuardGivesBackTheOuterSource) {
  // Guards nest: the inner one replaces the source and, when it ends, puts back the one it found.
  // If it merely cleared the source, an outer edit would lose its rescue after any inner one.
  RescueGuard outer(text_source("outer", "outer text"));
  { RescueGuard inner(text_source("inner", "inner text")); }
  const auto path = write_rescue_file().path;
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(read_whole_file(*path), "outer text");
}

TEST_F(RescueFileTest, AnExceptionThroughAGuardKeepsItsTextForTheEnd) {
  try {
    // The guard is destroyed while the exception passes through it, and that is when it must take
    // a copy: by the time the program's end asks for the text, the code that owned it has been
    // left.
    RescueGuard guard(text_source("saving", "the text being saved"));
    throw std::runtime_error("the save failed");
  } catch (const std::runtime_error&) {
  }
  // The guard is gone, its copy is not; it is written once.
  const auto path = write_rescue_file().path;
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(read_whole_file(*path), "the text being saved");
  // Writing uses the copy up. A second call finds neither a source nor a copy, so the same text is
  // not put down twice.
  EXPECT_FALSE(write_rescue_file().had_text);
}

TEST_F(RescueFileTest, ANewEditForgetsACopyNobodyWrote) {
  try {
    RescueGuard guard(text_source("old", "from an earlier failure"));
    throw std::runtime_error("caught and handled");
  } catch (const std::runtime_error&) {
  }
  // Registering a new source drops the copy kept from the handled failure. Otherwise the end of
  // the program could write the old text in place of the one being edited.
  RescueGuard next(text_source("new", "the current text"));
  const auto path = write_rescue_file().path;
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(read_whole_file(*path), "the current text");
}

TEST_F(RescueFileTest, AnEmptyTextIsNotWritten) {
  // Here the source does return a RescueText, unlike the case with an empty optional, but a text
  // of no bytes counts as nothing to rescue.
  RescueGuard guard(text_source("emptied", ""));
  EXPECT_FALSE(write_rescue_file().had_text);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(RescueFileTest, ANameTheFileNameCannotHoldIsKeptBesideIt) {
  struct Case {
    std::string name;  // UTF-8, as a command-line write gives it
    bool name_file;
  };
  // A name file is due whenever the note's name cannot be told for certain from the file name:
  // when characters were replaced, when it was cut (70 bytes lose 10), or when it is empty.
  // "groceries" reads back as it is and needs none.
  const Case cases[] = {
      {"groceries", false},
      {"2026-12-01_plan", true},  // a '_' could stand for anything
      {"my note/é", true},
      {"tab\tand\nline", true},
      {std::string(70, 'x'), true},  // the file name keeps 60 bytes of it
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a folder for each case the file count is exact: the rescue alone, or the rescue and its
    // name file.
    TempFolder place;
    const RescueOutcome outcome =
        write_rescue_text({c.name, "the text", /*utf8=*/true}, {place.path()}, std::time(nullptr));
    ASSERT_TRUE(outcome.path.has_value());
    const auto name = parse_rescue_file_name(*outcome.path);
    ASSERT_TRUE(name.has_value());
    const std::string name_file = rescue_name_file_path(*name);
    EXPECT_EQ(std::filesystem::exists(name_file), c.name_file);
    EXPECT_EQ(files_in(place.path()).size(), c.name_file ? 2u : 1u);
    if (!c.name_file) continue;
    EXPECT_EQ(permission_bits(name_file), 0600u);
    // "the text" is 8 bytes long. The name file records that size, and the reader must give the
    // same one to get the name.
    const auto kept = read_rescue_name_file(*name, 8);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->name, c.name);
    EXPECT_FALSE(kept->adds);
    // A name file that belongs to a text of another size is not this one's.
    EXPECT_EQ(read_rescue_name_file(*name, 9), std::nullopt);
    // The listing shows one entry though the folder holds two files, and it takes the note's name
    // from the name file, so the blank, slash or line break is back in it.
    const auto listed = list_rescue_files(place.path());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].note_name, c.name);
  }
}

TEST(RescueNames, APathTellsItsFolderBasePieceAndName) {
  struct Case {
    std::string path;
    bool rescue;
    std::string folder, base, note_name;
    int piece, pieces;
  };
  // The name is read from its end: the last date and time are the stamp, so an earlier stamp
  // belongs to the note's name. A number after the stamp (-3) stays in the base but not in the
  // note name. Piece numbers are as wide as the count, hence part07of12, and run from 1 up to a
  // count of at least 2. A path without a folder gives ".".
  const Case cases[] = {
      {"/d/quillery-rescue-shop-20261225-221728.txt", true, "/d",
       "quillery-rescue-shop-20261225-221728", "shop", 0, 0},
      {"quillery-rescue-a-b-20261225-221728-3.txt", true, ".",
       "quillery-rescue-a-b-20261225-221728-3", "a-b", 0, 0},
      {"/quillery-rescue-big-20261225-221728-part2of3.txt", true, "/",
       "quillery-rescue-big-20261225-221728", "big", 2, 3},
      {"x/quillery-rescue-big-20261225-221728-1-part07of12.txt", true, "x",
       "quillery-rescue-big-20261225-221728-1", "big", 7, 12},
      {"quillery-rescue-x-20260101-000000-20261225-221728.txt", true, ".",
       "quillery-rescue-x-20260101-000000-20261225-221728", "x-20260101-000000", 0, 0},
      {"quillery-rescue-big-20261225-221728-part7of12.txt", false, "", "", "", 0, 0},  // not as wide as the count
      {"quillery-rescue-big-20261225-221728-part4of3.txt", false, "", "", "", 0, 0},
      {"quillery-rescue-big-20261225-221728-part1of1.txt", false, "", "", "", 0, 0},
      {"quillery-rescue-big-20261225-221728-part0of3.txt", false, "", "", "", 0, 0},
      {"quillery-rescue-shop-2026122-221728.txt", false, "", "", "", 0, 0},
      {"quillery-rescue-shop-20261225-221728.txt.bak", false, "", "", "", 0, 0},
      {"notes.txt", false, "", "", "", 0, 0},
      {"/d/.quillery-rescue-shop-20261225-221728.name", false, "", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto name = parse_rescue_file_name(c.path);
    ASSERT_EQ(name.has_value(), c.rescue);
    // Rows that are no rescue have nothing further to compare; their remaining fields are just
    // fillers.
    if (!name) continue;
    EXPECT_EQ(name->folder, c.folder);
    EXPECT_EQ(name->base, c.base);
    EXPECT_EQ(name->note_name, c.note_name);
    EXPECT_EQ(name->piece, c.piece);
    EXPECT_EQ(name->pieces, c.pieces);
    // All accepted rows share this stamp. For the name holding two stamps it shows that the later
    // one in the name was taken, not 2026-01-01.
    EXPECT_EQ(name->time, "2026-12-25 22:17:28");
    // The path comes back from what it tells.
    EXPECT_EQ(rescue_piece_path(*name, name->piece == 0 ? 1 : name->piece),
              c.folder == "." && c.path.find('/') == std::string::npos ? "./" + c.path : c.path);
  }
}

TEST(RescueNames, ANameFileGivesItsNameOnlyForItsOwnText) {
  // The tab and the line feed must survive, so the format cannot simply end the name at the first
  // line break.
  const std::string contents = rescue_name_file_text("a\tb\nc", 1234);
  const auto read = rescue_name_from_file_text(contents, 1234);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->name, "a\tb\nc");
  EXPECT_FALSE(read->adds);
  const auto added = rescue_name_from_file_text(rescue_name_file_text("n", 7, true), 7);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->name, "n");
  EXPECT_TRUE(added->adds);
  // 123 is the beginning of 1234, so a comparison of leading digits would wrongly accept it.
  // Contents without their first byte are refused, and so is an empty file, even for a text of
  // size 0.
  EXPECT_FALSE(rescue_name_from_file_text(contents, 123).has_value());
  EXPECT_FALSE(rescue_name_from_file_text(contents.substr(1), 1234).has_value());
  EXPECT_FALSE(rescue_name_from_file_text("", 0).has_value());
}

TEST_F(RescueFileTest, OnlyFinishedRescueFilesAreCounted) {
  // Each file holds just "x", so what counts is the name: a and b are one text each and the two
  // parts of p one together, which makes 3. The hidden file, the .bak and the other names do not
  // count.
  for (const char* name :
       {"quillery-rescue-a-20260101-000000.txt", "quillery-rescue-b-20260101-000000-1.txt",
        "quillery-rescue-p-20260101-000000-part1of2.txt",
        "quillery-rescue-p-20260101-000000-part2of2.txt",
        ".quillery-rescue-Xy12zz", "quillery-rescue-c.txt.bak", "notes.txt", "ql1.dat"})
    std::ofstream(folder.file(name)) << "x";
  std::filesystem::create_directory(folder.file("quillery-rescue-folder.txt"));
  EXPECT_EQ(count_rescue_files(folder.path()), 3u);  // the two pieces are one text
  // A folder that does not exist counts as having no rescues and raises no error.
  EXPECT_EQ(count_rescue_files(folder.file("no-such-folder")), 0u);
}

}  // namespace
}  // namespace quill
