// The ncurses port on a pseudo-terminal: what it sends for a whole screen,
// for one changed cell and for no change at all.
#include "platform/terminal/curses_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/screen/screen.hpp"

namespace quill {
namespace {

// Marks written between presents; a title-setting sequence that moves no
// cursor and that the port never sends itself.
std::string mark(int n) { return "\x1b]0;mark" + std::to_string(n) + "\x07"; }

// Loops because a write may take only part of the bytes. It gives up silently on an error; the
// missing mark then fails the test that looks for it.
void write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

// The terminal type the child runs with.
const char* pty_terminal = "xterm-256color";

// Runs the port in a child process on the slave side of a pty and returns
// everything the terminal received.
std::string run_on_pty(int rows, int cols, void (*body)()) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::setenv("TERM", pty_terminal, 1);
    ::unsetenv("NO_COLOR");
    body();
    ::_exit(0);
  }
  ::close(slave);
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    out.append(buffer, std::size_t(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

std::string between(const std::string& out, int from, int to) {
  const auto start = out.find(mark(from));
  const auto end = out.find(mark(to));
  // The placeholder is 15 characters long, so missing marks fail the check for under 12 bytes too,
  // which an empty string would pass.
  if (start == std::string::npos || end == std::string::npos || end < start)
    return "<marks missing>";
  return out.substr(start + mark(from).size(), end - start - mark(from).size());
}

// Each present is followed by a mark written straight to the descriptor, past curses. The marks
// divide the output properly only because each present has sent its bytes by the time it returns.
void one_cell_then_nothing() {
  CursesPort port;
  port.start(false);
  Screen screen;
  screen.open_window(1, 0x1E, 0x1F, " Title ", 0, 0, 25, 80);
  screen.write_text("some text");
  port.present(screen);
  write_all(STDOUT_FILENO, mark(1));
  // 0x82 is é in code page 437; the test looks for its UTF-8 form, c3 a9.
  screen.write_field(5, 10, 1, "\x82");
  port.present(screen);
  write_all(STDOUT_FILENO, mark(2));
  port.present(screen);
  write_all(STDOUT_FILENO, mark(3));
  port.stop();
}

TEST(CursesPort, SendsOnlyWhatChanged) {
  const std::string out = run_on_pty(25, 80, one_cell_then_nothing);
  ASSERT_NE(out.find(mark(3)), std::string::npos) << "the child did not get through";
  const std::string first = out.substr(0, out.find(mark(1)));
  EXPECT_NE(first.find("\xe2\x94\x8c"), std::string::npos) << "frame corner not drawn";
  EXPECT_NE(first.find(" Title "), std::string::npos);
  EXPECT_NE(first.find("some text"), std::string::npos);
  EXPECT_GT(first.size(), 500u) << "a whole screen is more than one cell";
  const std::string change = between(out, 1, 2);
  EXPECT_NE(change.find("\xc3\xa9"), std::string::npos) << "the new cell was not sent";
  // A whole screen is thousands; one cell in fixed colours, with the SGRs
  // of 256 colours to it and back, under a hundred.
  EXPECT_LT(change.size(), 96u) << ::testing::PrintToString(change);
  EXPECT_LT(between(out, 2, 3).size(), 12u) << ::testing::PrintToString(between(out, 2, 3));
}

void start_and_stop() {
  CursesPort port;
  port.start(false);
  write_all(STDOUT_FILENO, mark(1));
  port.stop();
  write_all(STDOUT_FILENO, mark(2));
}

// xterm is asked to send Alt as an Esc before the key while the screen is
// shown (mode 1036), its own setting saved before and put back after.
TEST(CursesPort, XtermSendsAltAsEscWhileTheScreenIsShown) {
  const std::string out = run_on_pty(25, 80, start_and_stop);
  ASSERT_NE(out.find(mark(2)), std::string::npos);
  const std::string started = out.substr(0, out.find(mark(1)));
  const auto save = started.find("\x1b[?1036s");
  ASSERT_NE(save, std::string::npos) << ::testing::PrintToString(started);
  EXPECT_NE(started.find("\x1b[?1036h", save), std::string::npos);
  EXPECT_NE(between(out, 1, 2).find("\x1b[?1036r"), std::string::npos)
      << ::testing::PrintToString(between(out, 1, 2));
  EXPECT_EQ(between(out, 1, 2).find("\x1b[?1036h"), std::string::npos);
}

// How the port is started by the bodies below: each runs in its own child.
bool start_no_colour = false;
bool start_pc_colours = true;

void small_then_border() {
  CursesPort port;
  port.start(start_no_colour, false, start_pc_colours);
  port.set_border(9);
  Screen screen;
  screen.open_window(1, 0x70, 0, "", 0, 0, 25, 80);
  screen.write_text("inside");
  port.present(screen);
  write_all(STDOUT_FILENO, mark(1));
  port.stop();
}

TEST(CursesPort, SmallTerminalGetsOneLineAskingForRoom) {
  const std::string out = run_on_pty(20, 70, small_then_border);
  ASSERT_NE(out.find(mark(1)), std::string::npos);
  EXPECT_NE(out.find("at least 80 columns and 25 rows"), std::string::npos);
  // The window's text must be absent: the request for room replaces the screen and is not added to
  // it.
  EXPECT_EQ(out.find("inside"), std::string::npos);
}

// The notice is light grey on black in every colour model, and in the
// terminal's own colours without any: never in its background's colour.
TEST(CursesPort, TheNoticeIsLightGreyOnBlack) {
  struct Case {
    bool no_colour, pc_colours;
    int rows, cols;
    const char* colours;  // the SGRs right before the notice; empty: none at all
  };
  const Case cases[] = {
      {false, true, 24, 80, "\x1b[38;5;248m\x1b[48;5;16m"},
      {false, true, 25, 79, "\x1b[38;5;248m\x1b[48;5;16m"},
      {false, true, 5, 20, "\x1b[38;5;248m\x1b[48;5;16m"},
      {false, false, 24, 80, "\x1b[37m\x1b[40m"},
      {true, true, 24, 80, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " no_colour " << c.no_colour
                                    << " pc " << c.pc_colours);
    start_no_colour = c.no_colour;
    start_pc_colours = c.pc_colours;
    const std::string out = run_on_pty(c.rows, c.cols, small_then_border);
    ASSERT_NE(out.find(mark(1)), std::string::npos);
    const auto notice = out.find("Quillery needs");
    ASSERT_NE(notice, std::string::npos);
    const std::string before = out.substr(0, notice);
    if (*c.colours == '\0') {
      static const std::regex colour_sgr("\x1b\\[([0-9]+;)*[34][0-9][;m]");
      EXPECT_FALSE(std::regex_search(before, colour_sgr)) << testing::PrintToString(before);
    } else {
      EXPECT_TRUE(before.ends_with(c.colours)) << testing::PrintToString(before);
    }
    EXPECT_EQ(out.find("inside"), std::string::npos);
  }
  start_no_colour = false;
  start_pc_colours = true;
}

// The border colour, light blue: the PC's own where asked, else the
// terminal's palette slot 12.
TEST(CursesPort, LargeTerminalShowsTheBorderColour) {
  for (const bool pc : {true, false}) {
    SCOPED_TRACE(pc ? "PC colours" : "terminal colours");
    start_pc_colours = pc;
    const std::string out = run_on_pty(30, 100, small_then_border);
    ASSERT_NE(out.find(mark(1)), std::string::npos);
    EXPECT_NE(out.find("inside"), std::string::npos);
    EXPECT_NE(out.find(pc ? "\x1b[48;5;63m" : "\x1b[104m"), std::string::npos)
        << "no light blue background for the border";
    EXPECT_EQ(out.find("at least 80 columns"), std::string::npos);
  }
  start_pc_colours = true;
}

// Direct colour (xterm-direct, whose entry has the RGB flag): the PC's own
// values exactly, black as 000008, since numbers below 8 are palette slots.
TEST(CursesPort, DirectColourShowsThePcValues) {
  const auto have = terminal_keys_of_type("xterm-direct");
  if (!have) GTEST_SKIP() << "no terminfo entry for xterm-direct (Debian's ncurses-term)";
  pty_terminal = "xterm-direct";
  const std::string out = run_on_pty(30, 100, small_then_border);
  pty_terminal = "xterm-256color";
  ASSERT_NE(out.find(mark(1)), std::string::npos);
  EXPECT_NE(out.find("\x1b[48:2::85:85:255m"), std::string::npos) << "the border, light blue 5555FF";
  EXPECT_NE(out.find("\x1b[48:2::170:170:170m"), std::string::npos) << "the window, AAAAAA";
  EXPECT_NE(out.find("\x1b[38:2::0:0:8m"), std::string::npos) << "its text, black";
  EXPECT_EQ(out.find("\x1b[104m"), std::string::npos) << "a palette slot";
}

}  // namespace
}  // namespace quill
