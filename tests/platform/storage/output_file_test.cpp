// Output files: ordinary files written byte for byte, the devices, and the
// destinations that cannot be created.
#include "platform/storage/output_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/base/cp437.hpp"
#include "platform/base/process_policy.hpp"
#include "platform/screen/console.hpp"
#include "platform/storage/record_db.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

using testing::error_of;
using testing::file_bytes;
using testing::TempFolder;
using testing::write_file;

// Notes what the console asks of the terminal.
class RecordingTerminal : public TerminalPort {
 public:
  void present(const Screen&) override {}
  void set_border(int) override {}
  int run_shell(std::string_view, const std::string&, std::string_view) override { return 0; }
  // Each call adds its name and a semicolon to calls, so one string shows both the order and the
  // number of the calls. Drawing, border and shell requests leave no trace there.
  void suspend() override { calls += "suspend;"; }
  void resume() override { calls += "resume;"; }
  std::string calls;
};

// Points a standard descriptor at a file for one scope.
class CapturedDescriptor {
 public:
  // The flush and the dup happen while the members are initialised, before the body redirects
  // anything. saved_ therefore refers to the original stream, and text buffered earlier still goes
  // there.
  CapturedDescriptor(int fd, const std::string& file) : fd_(fd), saved_(flushed_dup(fd)) {
    // O_TRUNC empties the file left by an earlier round, so a loop can capture to the same name
    // again. Once dup2 has run, fd_ refers to the same open file and the extra descriptor can be
    // closed.
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(target, fd_);
    ::close(target);
  }
  // Puts the original stream back. Checks belong after this scope: a failure that the framework
  // prints to standard output while it is captured would end up in the file.
  ~CapturedDescriptor() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  // A copy would restore the stream and close saved_ a second time.
  CapturedDescriptor(const CapturedDescriptor&) = delete;
  CapturedDescriptor& operator=(const CapturedDescriptor&) = delete;

 private:
  // What the test framework has buffered must not land in the capture.
  static int flushed_dup(int fd) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return ::dup(fd);
  }
  int fd_;
  int saved_;
};

class OutputFileTest : public ::testing::Test {
 protected:
  // As the program's main has it: a reader that goes away is an error.
  OutputFileTest() { install_process_policy(); }

  // Gives drive E a subfolder of the temporary folder. The subfolder itself is not created here,
  // so a test that writes to e: has to make it first.
  PlatformSettings settings_with_drive_e() {
    PlatformSettings settings;
    settings.drives['E'] = folder.file("drive-e");
    return settings;
  }

  // Exports text through the console, as the export does.
  void export_text(std::string_view path, std::string_view text) {
    // The file is opened before the console is pointed at it, so a refused destination leaves the
    // console as it was. The console is turned away again before the file is closed, because it
    // outlives out and would otherwise keep a pointer to a destroyed object.
    OutputFile out(settings, console);
    out.open_output_file(path);
    console.direct_output(&out);
    console.write_text(text);
    console.direct_output(nullptr);
    out.close_file();
  }

  TempFolder folder;
  Screen screen;
  ScriptedKeyboard keys;
  RecordingTerminal terminal;
  // Built from folder, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  PlatformSettings settings = settings_with_drive_e();
  // Takes the screen, the keyboard and the terminal declared above, so those have to exist first
  // and are destroyed after it.
  Console console{screen, keys, &terminal};
};

TEST_F(OutputFileTest, WritesTheTextByteForByte) {
  std::string every_byte;
  // Bytes 1 to 255, which takes in newline, carriage return, the other control codes and the high
  // half. A translation of line ends or of characters would change the result.
  for (int c = 1; c < 256; ++c) every_byte += char(c);
  // The three rounds share one name, so the last one, with an empty text, must also clear the 255
  // bytes of the round before.
  for (const std::string& text : {std::string("abc\ndef"), every_byte, std::string()}) {
    const std::string path = folder.file("out.txt");
    export_text(path, text);
    EXPECT_EQ(file_bytes(path), text);
  }
  EXPECT_EQ(screen.row_text(0), std::string(80, ' '));  // nothing went to the screen
}

TEST_F(OutputFileTest, EmptiesALongerFile) {
  const std::string path = folder.file("out.txt");
  // Without truncation the file would still be 10000 bytes long, with 9995 of the old ones after
  // "short".
  write_file(path, std::string(10000, 'x'));
  export_text(path, "short");
  EXPECT_EQ(file_bytes(path), "short");
}

TEST_F(OutputFileTest, NewFileIsReadableByAll) {
  // With a mask of 0 the file keeps exactly the mode it was created with. Under the common mask
  // 022 a request for 0666 would also end as 0644, and the difference would not show. The mask
  // belongs to the whole process, so it is put back straight after the export.
  const mode_t old_mask = ::umask(0);
  export_text(folder.file("out.txt"), "x");
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(folder.file("out.txt").c_str(), &st), 0);
  // The mask 0777 drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The lower-case drive letter finds the entry stored under 'E', the backslashes become folder
// separators, and the file name keeps its capitals.
TEST_F(OutputFileTest, DosPathGoesThroughTheDriveTable) {
  std::filesystem::create_directories(folder.file("drive-e/sub"));
  export_text("e:\\sub\\NOTE.TXT", "on drive e");
  EXPECT_EQ(file_bytes(folder.file("drive-e/sub/NOTE.TXT")), "on drive e");
}

// The first file is not closed explicitly. Its text must be complete all the same, and nothing of
// the second text may land in it.
TEST_F(OutputFileTest, OpeningAnotherFileClosesTheFirst) {
  OutputFile out(settings, console);
  out.open_output_file(folder.file("first.txt"));
  out.write("one");
  out.open_output_file(folder.file("second.txt"));
  out.write("two");
  out.close_file();
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(file_bytes(folder.file("first.txt")), "one");
  EXPECT_EQ(file_bytes(folder.file("second.txt")), "two");
}

TEST_F(OutputFileTest, DestinationsThatCannotBeCreated) {
  std::filesystem::create_directories(folder.file("a-folder"));
  // Each case pairs a destination with the reason expected after the colon. They cover a missing
  // folder, a folder in place of a file, a drive without an entry in the settings, and a missing
  // folder behind a drive that has one.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder.file("missing/out.txt"), "No such file or directory"},
      {folder.file("a-folder"), "Is a directory"},
      {"Q:\\out.txt", "no folder for that drive (see drive_X in runo.sys)"},
      {"e:\\missing\\out.txt", "No such file or directory"},
  };
  for (const auto& bad : cases) {
    OutputFile out(settings, console);
    std::string message;
    EXPECT_EQ(error_of([&] { out.open_output_file(bad.path); }, &message),
              error::cannot_create_file)
        << bad.path;
    // The message quotes the path as the caller gave it, so a drive path appears in its DOS form
    // and not as the translated path.
    EXPECT_EQ(message, bad.path + ": " + bad.reason);
    EXPECT_FALSE(out.is_open());
  }
}

// An OutputFile that has not been opened has no destination to fall back on: the write fails with
// an error number instead of dropping the text.
TEST_F(OutputFileTest, WriteWithoutAnOpenFileIsRefused) {
  OutputFile out(settings, console);
  EXPECT_EQ(error_of([&] { out.write("x"); }), error::bad_parameters);
}

TEST_F(OutputFileTest, TheOpenDatabaseIsNeverOverwritten) {
  const std::string path = folder.file("ql1.dat");
  RecordDatabase db;
  db.create_database(path);
  db.append_to_chain("file_chain", "precious");
  // Flushed before the snapshot is taken, so the bytes compared at the end already include the
  // record.
  db.flush_database();
  const std::string before = file_bytes(path);
  // A hard link is a second name for the same file. Comparing paths would not notice it, so the
  // refusal has to recognise the file itself.
  std::filesystem::create_hard_link(path, folder.file("other-name.dat"));
  for (const std::string& target : {path, folder.file("other-name.dat")}) {
    OutputFile out(settings, console);
    EXPECT_EQ(error_of([&] { out.open_output_file(target); }), error::cannot_create_file) << target;
  }
  EXPECT_EQ(file_bytes(path), before);
  // Reference 1 belongs to the record appended above, the first of a new database. Reading it
  // shows that the open database still works, besides its file being unchanged.
  EXPECT_EQ(db.read_record(1), "precious");
}

TEST_F(OutputFileTest, StandardOutputAndErrorGetTheTextWithTheTerminalSuspended) {
  // The names are recognised in any mixture of capitals, and each has to reach its own descriptor.
  const struct {
    const char* name;
    int fd;
  } streams[] = {{"stdout", STDOUT_FILENO},
                 {"STDOUT", STDOUT_FILENO},
                 {"stderr", STDERR_FILENO},
                 {"StdErr", STDERR_FILENO}};
  for (const auto& stream : streams) {
    // The fixture's terminal is shared by the four rounds, so what the last one recorded has to go
    // before the exact comparison below.
    terminal.calls.clear();
    const std::string captured = folder.file("captured");
    {
      const CapturedDescriptor capture(stream.fd, captured);
      // The byte \xb0 shows that, with no conversion set, a standard stream gets the text
      // unchanged.
      export_text(stream.name, "to the stream\n\xb0");
    }
    EXPECT_EQ(file_bytes(captured), "to the stream\n\xb0") << stream.name;
    EXPECT_EQ(terminal.calls, "suspend;resume;") << stream.name;
    EXPECT_FALSE(std::filesystem::exists(folder.file(stream.name)));
  }
}

// On a terminal the text ends with a line end, with the screen away, so that
// what comes after it starts on a line of its own; a text that has one, or
// nothing at all, gets none more. (To a file the bytes stay the note's: the
// test above ends its text without a line end.)
TEST_F(OutputFileTest, TextOnATerminalEndsWithALineEnd) {
  const struct {
    const char* text;
    const char* shown;
    const char* calls;
  } cases[] = {
      {"last line", "last line\n", "suspend;resume;suspend;resume;"},
      {"two\nlines\n", "two\nlines\n", "suspend;resume;"},
      {"", "", "suspend;resume;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // the bytes as written, without the tty's CR before LF
    ::tcsetattr(slave, TCSANOW, &raw);
    terminal.calls.clear();
    std::cout.flush();
    std::fflush(nullptr);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    export_text("stdout", c.text);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(slave);
    std::string shown;
    char buffer[256];
    pollfd fd{master, POLLIN, 0};
    while (::poll(&fd, 1, 100) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, std::size_t(n));
    }
    ::close(master);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(terminal.calls, c.calls);
  }
}

// With a conversion (export_encoding = utf8), files and the standard
// streams get the converted text; a file exported twice holds one copy.
TEST_F(OutputFileTest, ConvertedTextGoesToFilesAndStandardStreams) {
  // The length counts c, a, f, \x82, tab, \x01, newline and \xb0. The conversion turns these 8
  // bytes into 13: \x82 takes two in UTF-8, \x01 and \xb0 take three each.
  const std::string text("caf\x82\t\x01\n\xb0", 8);
  const std::string utf8 = cp437::to_utf8(text);
  // Tab and newline stay control characters, while \x01 becomes the face that code page 437 shows
  // for it. If this fails, the comparisons below would mean nothing, so the test stops here.
  ASSERT_EQ(utf8, "caf\u00e9\t\u263a\n\u2591");
  const auto export_converted = [&](std::string_view path) {
    OutputFile out(settings, console);
    out.convert_text_with(cp437::to_utf8);
    out.open_output_file(path);
    console.direct_output(&out);
    // The first write ends just after \x82, so the conversion has to work on each piece and the
    // pieces have to join without a gap or a repeat.
    console.write_text(text.substr(0, 4));  // in two writes, as any text may come
    console.write_text(text.substr(4));
    console.direct_output(nullptr);
    out.close_file();
  };
  const std::string path = folder.file("out.txt");
  export_converted(path);
  // The second export has to replace the first; appending would leave the converted text twice.
  export_converted(path);
  EXPECT_EQ(file_bytes(path), utf8);
  const std::string captured = folder.file("captured");
  {
    const CapturedDescriptor capture(STDOUT_FILENO, captured);
    export_converted("stdout");
  }
  EXPECT_EQ(file_bytes(captured), utf8);
}

// A stand-in for lp in a folder of its own, which becomes the whole PATH.
class PrinterTest : public OutputFileTest {
 protected:
  // Writes a shell script and makes it executable. The scripts call /bin/cat by its full path,
  // because the PATH of these tests leads only to the folder bin.
  void install_lp(const std::string& script) {
    std::filesystem::create_directories(folder.file("bin"));
    const std::string lp = folder.file("bin/lp");
    write_file(lp, "#!/bin/sh\n" + script);
    std::filesystem::permissions(lp, std::filesystem::perms(0755));
  }
  // The folder is empty until install_lp puts a script there, so a real lp on the machine cannot
  // be started by a test.
  void SetUp() override {
    // getenv gives a null pointer when PATH is not set, and a string must not be assigned from
    // that.
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    std::filesystem::create_directories(folder.file("bin"));
    ::setenv("PATH", folder.file("bin").c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  std::string old_path_;
};

TEST_F(PrinterTest, PrinterNamesSendTheTextToLp) {
  // The script keeps its input in a file for the comparison and also prints a line of its own, as
  // lp does when it accepts a job. That line must not appear on the program's standard output.
  install_lp("/bin/cat > \"" + folder.file("printed") + "\"\necho 'request id is lp-1'\n");
  for (const char* name : {"prn", "PRN", "lpt1", "Lpt1"}) {
    const std::string captured = folder.file("our-stdout");
    {
      // A child inherits its parent's descriptors, so anything lp could print to our standard
      // output would land in this capture.
      const CapturedDescriptor capture(STDOUT_FILENO, captured);
      export_text(name, std::string("printed\n\x01\xfe", 10));
    }
    EXPECT_EQ(file_bytes(folder.file("printed")), std::string("printed\n\x01\xfe", 10)) << name;
    EXPECT_EQ(file_bytes(captured), "") << "lp's own output reached the screen";
    EXPECT_FALSE(std::filesystem::exists(folder.file(name)));
  }
}

// The conversion would turn these two bytes into five, \x82 into two and \xb0 into three. The
// printer has to get the original two, although the conversion was set before the opening as for a
// file.
TEST_F(PrinterTest, PrinterGetsTheBytesAsTheyAreEvenWithAConversion) {
  install_lp("/bin/cat > \"" + folder.file("printed") + "\"\n");
  OutputFile out(settings, console);
  out.convert_text_with(cp437::to_utf8);
  out.open_output_file("prn");
  out.write("\x82\xb0");
  out.close_file();
  EXPECT_EQ(file_bytes(folder.file("printed")), "\x82\xb0");
}

// No script is installed, so the search through PATH finds nothing. The failure to start lp has to
// come back from the opening itself, before any text is accepted.
TEST_F(PrinterTest, MissingLpIsAPrinterThatCannotBeOpened) {
  OutputFile out(settings, console);
  std::string message;
  EXPECT_EQ(error_of([&] { out.open_output_file("prn"); }, &message), error::cannot_create_file);
  EXPECT_EQ(message, "prn: lp: No such file or directory");
}

TEST_F(PrinterTest, FailingLpIsAnOutputError) {
  // The script reads all of its input before it fails, so the write succeeds. The exit status is
  // known only once lp has ended, which is why close_file reports it.
  install_lp("/bin/cat > /dev/null\nexit 3\n");
  OutputFile out(settings, console);
  out.open_output_file("lpt1");
  out.write("text");
  std::string message;
  EXPECT_EQ(error_of([&] { out.close_file(); }, &message), error::io_error);
  EXPECT_EQ(message, "lpt1: lp failed (exit status 3)");
}

TEST_F(PrinterTest, LpThatStopsReadingIsAnOutputErrorNotASignal) {
  // This script ends without reading a byte, so the pipe to it loses its reader.
  install_lp("exit 0\n");
  OutputFile out(settings, console);
  out.open_output_file("prn");
  ::usleep(100000);  // lp has gone
  std::string message;
  // A mebibyte is more than a pipe normally holds, so the write cannot end in the buffer even if
  // lp is still on its way out. With SIGPIPE ignored the broken pipe comes back as an error;
  // otherwise the signal would end the test program.
  EXPECT_EQ(error_of([&] { out.write(std::string(1 << 20, 'x')); }, &message), error::io_error);
  EXPECT_EQ(message, "prn: Broken pipe");
}

TEST_F(OutputFileTest, SerialPortIsADeviceNotAFile) {
  const auto cwd = std::filesystem::current_path();
  // The device names are relative, so a file made by mistake would appear in the current folder.
  // Moving to the temporary one makes the check start from an empty place. The setting is shared
  // by the whole process and is put back at the end.
  std::filesystem::current_path(folder.path());
  for (const char* name : {"com1", "COM1"}) {
    OutputFile out(settings, console);
    // Whether this machine has a serial port or not, no file of that name
    // may appear.
    const int code = error_of([&] { out.open_output_file(name); });
    // error_of gives 0 when nothing was thrown, which here means that the port was opened.
    EXPECT_TRUE(code == 0 || code == error::cannot_create_file) << code;
    if (code == 0) out.close_file();
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  std::filesystem::current_path(cwd);
}

// Every file of an open store is refused as a destination, whatever name
// leads to it: the journal and the files SQLite may make beside the
// database, existing or not yet there, through links to them or to their
// folder, and through the drive table. Names that only look alike are not.
TEST_F(OutputFileTest, NoFileOfTheOpenStoreIsEverAnExportDestination) {
  // The store lies below the folder of drive E, so the same files can be reached by plain paths
  // and by E: paths.
  const std::string store = folder.file("drive-e/runo");
  std::filesystem::create_directories(store);
  const std::string path = store + "/ql1.dat";
  RecordDatabase db;
  db.create_database(path);
  db.append_to_chain("file_chain", "precious");
  db.flush_database();
  const std::string before = file_bytes(path);
  std::filesystem::create_hard_link(path, folder.file("hard-link.dat"));
  // The targets of these links need not exist yet. A check that relied on finding an existing file
  // would let an export create the journal or the log through the link.
  std::filesystem::create_symlink(path + "-journal", folder.file("journal-link"));
  std::filesystem::create_symlink(path + "-wal", folder.file("wal-link"));
  std::filesystem::create_symlink(store, folder.file("store-link"));
  // A relative target is resolved from the folder of the link, and here it leads through a second
  // link: relative-link to store-link/ql1.dat-shm, then to ql1.dat-shm in the store.
  std::filesystem::create_symlink("store-link/ql1.dat-shm", folder.file("relative-link"));
  // Plain names come first, then detours through . and .., links, and drive paths. In the last one
  // the .. at the root of the drive stays at that root, so the path still means drive-e/runo and
  // not a folder runo beside drive-e.
  const std::string refused[] = {
      path,
      path + "-journal",
      path + "-wal",
      path + "-shm",
      path + "-checked",
      store + "/./ql1.dat-journal",
      store + "/../runo/ql1.dat-wal",
      folder.file("hard-link.dat"),
      folder.file("journal-link"),
      folder.file("wal-link"),
      folder.file("store-link/ql1.dat-journal"),
      folder.file("relative-link"),
      "E:\\runo\\ql1.dat-journal",
      "e:\\..\\runo\\.\\ql1.dat-shm",
  };
  for (const std::string& target : refused) {
    OutputFile out(settings, console);
    std::string message;
    EXPECT_EQ(error_of([&] { out.open_output_file(target); }, &message), error::cannot_create_file)
        << target;
    EXPECT_EQ(message, target + ": a file of the note database");
  }
  EXPECT_EQ(file_bytes(path), before);
  // The refusal has to come before the destination is created. An empty file left under one of
  // these names would already be a change to the store.
  for (const char* suffix : {"-wal", "-shm"})
    EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
  EXPECT_EQ(db.read_record(1), "precious");
  // These names extend, shorten or resemble the refused ones. Each must be writable right beside
  // the open database, so a comparison by prefix alone would be too wide.
  for (const char* name : {"ql1.dat-journal2", "ql1.dat.txt", "ql1.da", "journal"}) {
    export_text(store + "/" + name, "fine");
    EXPECT_EQ(file_bytes(store + "/" + name), "fine") << name;
  }
}

// A pipe as destination: taken when something reads it, refused at once
// when nothing does, and given up when its reader goes away or stops
// taking bytes. The alarm ends the test if anything waits for good.
class PipeExportTest : public OutputFileTest {
 protected:
  // A call stuck on the pipe would not return to the test, so SIGALRM ends the whole process after
  // 30 seconds. TearDown cancels the alarm before the next test.
  void SetUp() override {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(30);
  }
  void TearDown() override { ::alarm(0); }
  // The reading end, opened without waiting for a writer, then blocking.
  int open_reader() {
    // Opening the reading end normally waits for a writer, and this thread is the one that would
    // open it later. With O_NONBLOCK the opening returns at once; the flag is then cleared so that
    // reads wait for data.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  const std::string fifo = folder.file("pipe");
};

// An ordinary opening for writing waits until a reader appears. Here none does, so the refusal has
// to come without that wait, and well within the two seconds allowed.
TEST_F(PipeExportTest, PipeThatNothingReadsIsRefusedAtOnce) {
  OutputFile out(settings, console);
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of([&] { out.open_output_file(fifo); }, &message), error::cannot_create_file);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(message, fifo + ": a pipe that nothing reads");
  EXPECT_FALSE(out.is_open());
}

TEST_F(PipeExportTest, PipeWithAReaderGetsTheWholeText) {
  // The reader has to be there before open_output_file, or the pipe would be refused.
  const int reader = open_reader();
  const std::string text(3 << 20, 'n');  // far more than a pipe holds
  std::string got;
  OutputFile out(settings, console);
  out.open_output_file(fifo);
  // Reads alongside the export, because 3 MiB fill the pipe many times over and the writer depends
  // on it being emptied. The loop ends when read gives 0, once the writing end is closed.
  std::thread reading([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, std::size_t(n));
  });
  console.direct_output(&out);
  console.write_text(text);
  console.direct_output(nullptr);
  // Must come before the join: while the writing end is open, the thread waits for more bytes and
  // would not finish.
  out.close_file();
  reading.join();
  ::close(reader);
  EXPECT_EQ(got.size(), text.size());
  EXPECT_EQ(got, text);
}

TEST_F(PipeExportTest, ReaderThatGoesAwayIsAnOutputError) {
  const int reader = open_reader();
  OutputFile out(settings, console);
  // The opening succeeds because a reader is present. It is closed only afterwards, so the loss
  // shows at the next write.
  out.open_output_file(fifo);
  ::close(reader);
  std::string message;
  EXPECT_EQ(error_of([&] { out.write("text"); }, &message), error::io_error);
  EXPECT_EQ(message, fifo + ": Broken pipe");
}

TEST_F(PipeExportTest, ReaderThatStopsReadingIsAnOutputErrorWithinSeconds) {
  const int reader = open_reader();
  OutputFile out(settings, console);
  out.open_output_file(fifo);
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  // The reading end stays open but nothing is read, so the pipe fills and no broken pipe is
  // reported. The write has to give up by itself, within 15 seconds and so before the alarm at 30.
  // Closing the reader earlier would produce the other error.
  EXPECT_EQ(error_of([&] { out.write(std::string(1 << 20, 'x')); }, &message), error::io_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(message, fifo + ": the pipe's reader stopped reading");
  ::close(reader);
}

}  // namespace
}  // namespace quill
