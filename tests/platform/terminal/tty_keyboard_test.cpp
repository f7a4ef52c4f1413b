#include "platform/terminal/tty_keyboard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/break_state.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "support/temp_folder.hpp"

namespace quill {
namespace {

// A keyboard reading from a pipe the test writes into, with the terminal's
// signal handlers in place.
class TtyKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(pipe_), 0);
    terminal_signals::install();
    break_state::clear_break();
    break_state::set_checking(false);
  }
  void TearDown() override {
    terminal_signals::uninstall();
    if (pipe_[1] >= 0) ::close(pipe_[1]);
    ::close(pipe_[0]);
    break_state::clear_break();
    break_state::set_checking(true);
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(::write(pipe_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void close_input() {
    ::close(pipe_[1]);
    pipe_[1] = -1;
  }
  TtyKeyboard keyboard(bool is_terminal, TtyKeyboard::Hooks hooks = {}, KeyWaits waits = {}) {
    return TtyKeyboard(pipe_[0], {}, is_terminal, std::move(hooks), waits);
  }

  int pipe_[2] = {-1, -1};
};

TEST_F(TtyKeyboardTest, KeysThenTheEndOfRedirectedInput) {
  auto kb = keyboard(false);
  send("a\x1b[Ab");
  close_input();
  EXPECT_EQ(kb.next_event(), KeyEvent::character('a'));
  EXPECT_EQ(kb.next_event(), KeyEvent::extended(scan::up));
  EXPECT_EQ(kb.next_event(), KeyEvent::character('b'));
  EXPECT_EQ(kb.next_event(), std::nullopt);
  EXPECT_EQ(kb.next_event(), std::nullopt);
}

// Mouse reports reach the program only when the terminal was asked for
// them; otherwise they go whole, in either form, and the keys around them
// stay.
TEST_F(TtyKeyboardTest, MouseReportsOnlyWhenAskedFor) {
  using Mouse = KeyEvent::Mouse;
  for (const bool asked : {false, true}) {
    auto kb = keyboard(false);
    kb.take_mouse_reports(asked);
    send("a\x1b[<0;10;5Mb\x1b[M 5%c");
    std::vector<KeyEvent> events;
    for (int i = 0; i < (asked ? 5 : 3); ++i) events.push_back(kb.next_event().value());
    std::vector<KeyEvent> expected{KeyEvent::character('a'), KeyEvent::character('b'),
                                   KeyEvent::character('c')};
    if (asked) {
      expected.insert(expected.begin() + 1, KeyEvent::mouse_at(Mouse::press, 4, 9));
      expected.insert(expected.begin() + 3, KeyEvent::mouse_at(Mouse::press, 4, 20));
    }
    EXPECT_EQ(events, expected) << "asked " << asked;
    EXPECT_FALSE(kb.event_waiting()) << "asked " << asked;
  }
}

TEST_F(TtyKeyboardTest, LoneEscArrivesWithoutAnotherKey) {
  auto kb = keyboard(false);
  send("\x1b");  // the pipe stays open: only the wait can end it
  EXPECT_EQ(kb.next_event(), KeyEvent::character(27));
  send("\x1b[1;5D");
  EXPECT_EQ(kb.next_event(), KeyEvent::extended(scan::ctrl_left));
}

TEST_F(TtyKeyboardTest, EventWaitingNeverBlocks) {
  auto kb = keyboard(false);
  EXPECT_FALSE(kb.event_waiting());
  send("x");
  EXPECT_TRUE(kb.event_waiting());
  EXPECT_TRUE(kb.event_waiting());
  EXPECT_EQ(kb.next_event(), KeyEvent::character('x'));
  EXPECT_FALSE(kb.event_waiting());
  send("\x1b[");  // a sequence under way is not a key yet
  EXPECT_FALSE(kb.event_waiting());
  send("B");
  EXPECT_TRUE(kb.event_waiting());
  EXPECT_EQ(kb.next_event(), KeyEvent::extended(scan::down));
}

TEST_F(TtyKeyboardTest, CtrlCIsAKeyOnlyWhileBreakCheckingIsOff) {
  auto kb = keyboard(false);
  send("\x03");
  EXPECT_EQ(kb.next_event(), KeyEvent::character(3));
  EXPECT_FALSE(break_state::break_pending());
  break_state::set_checking(true);
  send("\x03");
  EXPECT_EQ(kb.next_event(), std::nullopt);
  EXPECT_TRUE(break_state::break_pending());
}

TEST_F(TtyKeyboardTest, SigintWakesTheWaitWhenCheckingIsOn) {
  auto kb = keyboard(true);
  break_state::set_checking(true);
  std::raise(SIGINT);
  EXPECT_EQ(kb.next_event(), std::nullopt);  // the console then ends the program
  EXPECT_TRUE(break_state::break_pending());
}

TEST_F(TtyKeyboardTest, SigintIsOnlyRememberedWhileCheckingIsOff) {
  auto kb = keyboard(true);
  std::raise(SIGINT);
  send("k");
  EXPECT_EQ(kb.next_event(), KeyEvent::character('k'));
  EXPECT_TRUE(break_state::break_pending());
}

TEST_F(TtyKeyboardTest, ResizeCallsTheHookAndKeepsWaiting) {
  int resized = 0;
  auto kb = keyboard(true, {.resized = [&] { ++resized; }});
  std::raise(SIGWINCH);
  send("r");
  EXPECT_EQ(kb.next_event(), KeyEvent::character('r'));
  EXPECT_EQ(resized, 1);
}

TEST_F(TtyKeyboardTest, StopRequestGivesTheTerminalBackFirst) {
  int stops = 0;
  auto kb = keyboard(true, {.stop = [&] { ++stops; }});
  std::raise(SIGTSTP);  // only noted: the hook does the stopping
  send("s");
  EXPECT_EQ(kb.next_event(), KeyEvent::character('s'));
  EXPECT_EQ(stops, 1);
}

TEST_F(TtyKeyboardTest, EndOfTerminalInputIsAHangUp) {
  bool hung_up = false;
  auto kb = keyboard(true, {.hung_up = [&] { hung_up = true; }});
  close_input();
  try {
    kb.next_event();
    FAIL() << "the program should have ended";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.status, 129);
  }
  EXPECT_TRUE(hung_up);
}

TEST_F(TtyKeyboardTest, SigtermEndsTheProgramWithTheUnsavedTextToKeep) {
  const testing::TempFolder temp;
  const std::filesystem::path folder = temp.path();
  set_rescue_folder(folder.string());
  RescueGuard guard([] { return std::optional<RescueText>({"draft", "unsaved words\n"}); });
  auto kb = keyboard(true);
  std::raise(SIGTERM);
  try {
    kb.next_event();
    FAIL() << "the program should have ended";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.status, 143);
    EXPECT_EQ(end.message, "quillery: terminated");
    EXPECT_TRUE(end.keep_unsaved);
  }
  // What main does once the terminal is restored.
  const auto kept = write_rescue_file();
  ASSERT_TRUE(kept.path.has_value());
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "unsaved words\n");
    EXPECT_NE(entry.path().filename().string().find("draft"), std::string::npos);
  }
  EXPECT_EQ(files, 1);
  set_rescue_folder({});
}

// Pieces written apart, as a slow line delivers them, come out as the keys
// they make together. The lone Esc's short wait passes at every gap, and the
// gaps stay far inside the long waits however busy the machine is.
TEST_F(TtyKeyboardTest, PiecesWrittenApartMakeTheirKeys) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<KeyEvent> events;
  };
  const Case cases[] = {
      {"csi_after_its_esc", {"\x1b", "[A"}, {KeyEvent::extended(scan::up)}},
      {"f10_after_its_bracket", {"\x1b[", "21~"}, {KeyEvent::extended(scan::fkey(10))}},
      {"paste_start_after_its_esc",
       {"\x1b", "[200~one\ntwo", "\x1b", "[201~z"},
       {KeyEvent::pasted("one\ntwo"), KeyEvent::character('z')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kb = keyboard(false, {}, KeyWaits{10ms, 10s, 10s});
    std::thread writer([&] {
      for (const auto& piece : c.pieces) {
        send(piece);
        std::this_thread::sleep_for(80ms);
      }
    });
    std::vector<KeyEvent> got;
    while (got.size() < c.events.size())
      if (auto e = kb.next_event()) got.push_back(*e);
    writer.join();
    EXPECT_EQ(got, c.events);
  }
}

// Bytes that pile up while the program is busy are read in one go.
TEST_F(TtyKeyboardTest, BytesWaitingFromABusySpellAreAllKeys) {
  auto kb = keyboard(false);
  for (const char* piece : {"a\x1b", "[", "A\x1b[200~p", "q\x1b[2", "01~\x1b", "OP"}) send(piece);
  EXPECT_EQ(kb.next_event(), KeyEvent::character('a'));
  EXPECT_EQ(kb.next_event(), KeyEvent::extended(scan::up));
  EXPECT_EQ(kb.next_event(), KeyEvent::pasted("pq"));
  EXPECT_EQ(kb.next_event(), KeyEvent::extended(scan::fkey(1)));
}

TEST_F(TtyKeyboardTest, EverySignalThatAsksForAnEndEndsThroughTheNormalFlow) {
  struct Case {
    int sig;
    const char* message;
  };
  const Case cases[] = {
      {SIGHUP, "quillery: the terminal hung up"},  {SIGTERM, "quillery: terminated"},
      {SIGUSR1, "quillery: ended by SIGUSR1"},     {SIGUSR2, "quillery: ended by SIGUSR2"},
      {SIGALRM, "quillery: ended by SIGALRM"},     {SIGXCPU, "quillery: ended by SIGXCPU"},
      {SIGVTALRM, "quillery: ended by SIGVTALRM"}, {SIGPROF, "quillery: ended by SIGPROF"},
      {SIGSYS, "quillery: ended by SIGSYS"},       {SIGTRAP, "quillery: ended by SIGTRAP"},
      {SIGPWR, "quillery: ended by SIGPWR"},       {SIGIO, "quillery: ended by SIGPOLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh set of handlers each time: a request once taken stays taken.
    terminal_signals::uninstall();
    terminal_signals::install();
    auto kb = keyboard(true);
    send("k");
    std::raise(c.sig);
    try {
      kb.next_event();
      ADD_FAILURE() << "the program should have ended";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.status, 128 + c.sig);
      EXPECT_EQ(end.message, c.message);
      EXPECT_TRUE(end.keep_unsaved);
    }
    // Once taken, a second request changes nothing: it does not end the
    // process from the handler while the normal flow is ending it.
    std::raise(c.sig);
    EXPECT_EQ(terminal_signals::take().stop_request, c.sig);
  }
}

TEST_F(TtyKeyboardTest, ASecondRequestBeforeTheFirstIsTakenEndsAtOnce) {
  // The program is busy and reads no keys: the second request ends it from
  // the handler, with the second signal's status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::raise(SIGUSR1);
    std::raise(SIGALRM);
    ::_exit(0);  // not reached when the second request ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGALRM);
}

// A paste stalled longer than every other wait is still one paste; one whose
// end marker never comes ends after the paste wait from its last byte, and
// the keys after it are keys.
TEST_F(TtyKeyboardTest, PasteWaitsForItsEndMarker) {
  using namespace std::chrono_literals;
  auto kb = keyboard(false);
  std::thread writer([&] {
    send("\x1b[200~x");
    std::this_thread::sleep_for(1500ms);
    send("\r\x1b[201~z");
  });
  EXPECT_EQ(kb.next_event(), KeyEvent::pasted("x\n"));
  EXPECT_EQ(kb.next_event(), KeyEvent::character('z'));
  writer.join();

  auto lost_end = keyboard(false, {}, KeyWaits{10ms, 10ms, 300ms});
  send("\x1b[200~ab\r");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lost_end.next_event(), KeyEvent::pasted("ab\n"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  send("\r");
  EXPECT_EQ(lost_end.next_event(), KeyEvent::character(13));
}

TEST_F(TtyKeyboardTest, UnfinishedPasteEndsWithRedirectedInput) {
  auto kb = keyboard(false);
  send("\x1b[200~piped");
  close_input();
  EXPECT_EQ(kb.next_event(), KeyEvent::pasted("piped"));
  EXPECT_EQ(kb.next_event(), std::nullopt);
}

TEST_F(TtyKeyboardTest, PasteArrivesWhole) {
  auto kb = keyboard(false);
  send("\x1b[200~line one\rline two\x1b[201~z");
  EXPECT_EQ(kb.next_event(), KeyEvent::pasted("line one\nline two"));
  EXPECT_EQ(kb.next_event(), KeyEvent::character('z'));
}

}  // namespace
}  // namespace quill
