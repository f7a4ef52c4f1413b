/*
 * Drives a Console with a scripted keyboard and a recording port, so that input, screen updates,
 * output and shell calls can be checked without a terminal. Events pass from the script through
 * read_event, which may drop them while the port is hidden or end the program on a break.
 * Callbacks placed in the script with then() change the port's state partway through the reading.
 * Ending the program is a ProgramExit exception, which lets the tests catch it and look at its
 * status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/break_state.hpp"
#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "support/scoped_env.hpp"
#include "support/screen_rows.hpp"

namespace quill {
namespace {

// The console is built from the three members above it, so it must stay declared last: members are
// initialised in order of declaration and destroyed in reverse.
struct Bench {
  Screen screen;
  ScriptedKeyboard keys;
  testing::RecordingPort port;
  Console console{screen, keys, &port};

  // Reads until read_event returns nullopt, which here means that the script has run out.
  std::vector<KeyEvent> read_all() {
    std::vector<KeyEvent> out;
    while (auto e = console.read_event()) out.push_back(*e);
    return out;
  }
};

TEST(ReadEvent, ShowsTheScreenOnlyBeforeWaiting) {
  Bench b;
  // then() makes a pause: the keys after it do not count as waiting until a read gets there.
  b.keys.type("ab").then([] {}).type("c");
  EXPECT_EQ(b.console.read_event(), KeyEvent::character('a'));
  EXPECT_EQ(b.console.read_event(), KeyEvent::character('b'));
  EXPECT_EQ(b.port.presents, 0);  // both keys were waiting
  EXPECT_EQ(b.console.read_event(), KeyEvent::character('c'));
  EXPECT_EQ(b.port.presents, 1);  // shown before the pause
  EXPECT_EQ(b.console.read_event(), std::nullopt);
  // Finding the script at its end counts as a wait too, so the screen is shown once more.
  EXPECT_EQ(b.port.presents, 2);
}

// Keys, pastes and the mouse come the one way, as the keyboard gave them.
TEST(ReadEvent, EveryKindComesWhole) {
  Bench b;
  const KeyEvent wheel = KeyEvent::mouse_at(KeyEvent::Mouse::wheel_down, 3, 4);
  b.keys.press(wheel).type("a<f1>").paste("x\ny").press(wheel);
  EXPECT_EQ(b.read_all(),
            (std::vector<KeyEvent>{wheel, KeyEvent::character('a'), KeyEvent::extended(scan::f1),
                                   KeyEvent::pasted("x\ny"), wheel}));
}

// What a reader puts back comes before the keyboard's next event, once.
TEST(ReadEvent, WhatIsPutBackComesFirst) {
  Bench b;
  b.keys.type("q");
  b.console.unread(KeyEvent::pasted("rest"));
  EXPECT_EQ(b.read_all(),
            (std::vector<KeyEvent>{KeyEvent::pasted("rest"), KeyEvent::character('q')}));
}

// A terminal larger than the screen shows it in the middle: the port turns
// its cells into the screen's, and drops those beside it.
TEST(ReadEvent, MouseCellsAreTheScreensCells) {
  // Stands for a screen that begins at row 2, column 5 of the terminal; cells above or left of
  // that have no screen cell.
  struct OffsetPort : testing::RecordingPort {
    std::optional<std::pair<int, int>> screen_cell(int row, int col) const override {
      if (row < 2 || col < 5) return std::nullopt;
      return std::pair{row - 2, col - 5};
    }
  };
  Screen screen;
  ScriptedKeyboard keys;
  OffsetPort port;
  Console console(screen, keys, &port);
  using Mouse = KeyEvent::Mouse;
  // The first press is in row 1, above the screen, so it is dropped and the same read goes on to
  // the second: 12 - 2 and 15 - 5 give cell 10, 10.
  keys.press(KeyEvent::mouse_at(Mouse::press, 1, 9))
      .press(KeyEvent::mouse_at(Mouse::press, 12, 15));
  EXPECT_EQ(console.read_event(), KeyEvent::mouse_at(Mouse::press, 10, 10));
}

TEST(HiddenScreen, KeysAreReadAndDropped) {
  Bench b;
  // The callbacks run as reading reaches them, so the port is hidden just for the keys and the
  // paste between them, and d is delivered again.
  b.keys.type("a")
      .then([&] { b.port.hidden = true; })
      .type("<esc>bc<f10>")
      .paste("pasted")
      .then([&] { b.port.hidden = false; })
      .type("d");
  EXPECT_EQ(b.read_all(),
            (std::vector<KeyEvent>{KeyEvent::character('a'), KeyEvent::character('d')}));
  EXPECT_GE(b.port.presents, 1);
}

TEST(HiddenScreen, RestOfAPasteIsDropped) {
  Bench b;
  b.keys.then([&] { b.port.hidden = false; }).type("q");
  b.console.unread(KeyEvent::pasted("yz"));
  // Hidden only after the unread, so the text put back is already held by the console when it has
  // to be dropped. Reading then goes on to the callback that shows the screen again.
  b.port.hidden = true;
  EXPECT_EQ(b.read_all(), (std::vector<KeyEvent>{KeyEvent::character('q')}));
}

TEST(HiddenScreen, WholeEventsAreDroppedToo) {
  Bench b;
  b.keys.type("<s-home>")
      .then([&] { b.port.hidden = true; })
      .type("<esc>")
      .paste("abc")
      .then([&] { b.port.hidden = false; })
      .type("q");
  // is_extended compares the scan code and accepts the key with shift held; KeepsShiftAndPastes
  // checks the shift flag by itself.
  EXPECT_TRUE(b.console.read_event()->is_extended(scan::home));
  EXPECT_TRUE(b.console.read_event()->is_char('q'));
  EXPECT_EQ(b.console.read_event(), std::nullopt);
}

TEST(KeyWaiting, AnswersWithoutReading) {
  Bench b;
  EXPECT_FALSE(b.console.key_waiting());
  b.keys.type("<f1>");
  // Asked twice to show that the question does not use up the key.
  EXPECT_TRUE(b.console.key_waiting());
  EXPECT_TRUE(b.console.key_waiting());
  EXPECT_EQ(b.console.read_event(), KeyEvent::extended(scan::f1));
  EXPECT_FALSE(b.console.key_waiting());
  b.console.unread(KeyEvent::pasted("b"));
  EXPECT_TRUE(b.console.key_waiting());  // what was put back
  EXPECT_EQ(b.console.read_event(), KeyEvent::pasted("b"));
  EXPECT_FALSE(b.console.key_waiting());
  b.keys.then([] {}).type("x");  // a pause: the key is not there yet
  EXPECT_FALSE(b.console.key_waiting());
}

TEST(ReadEvent, KeepsShiftAndPastes) {
  Bench b;
  b.keys.type("<s-home>").paste("abc").type("q");
  auto e = b.console.read_event();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->is_extended(scan::home));
  EXPECT_TRUE(e->shift);
  e = b.console.read_event();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, KeyEvent::Kind::paste);
  EXPECT_EQ(e->text, "abc");
  EXPECT_TRUE(b.console.read_event()->is_char('q'));
  EXPECT_EQ(b.console.read_event(), std::nullopt);
}

// Appends each write, so text holds the whole output in order.
class StringSink : public TextSink {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

TEST(DirectOutput, TextGoesToTheSinkAndBack) {
  Bench b;
  StringSink sink;
  b.console.write_text("on screen ");
  const auto before = testing::snapshot(b.screen);
  b.console.direct_output(&sink);
  b.console.write_text("to file");
  b.console.new_line();
  // The reals are written with no space between them: 1e+06 followed by 37 reads as 1e+0637.
  b.console.write_real(1e6);
  b.console.write_real(37);
  EXPECT_EQ(sink.text, "to file\n1e+0637");
  EXPECT_EQ(testing::snapshot(b.screen), before);
  // A null sink sends text back to the screen. The cursor has not moved meanwhile, so 2.5 follows
  // directly after the ten characters of "on screen ".
  b.console.direct_output(nullptr);
  b.console.write_real(2.5);
  EXPECT_EQ(b.screen.row_text(0).substr(0, 14), "on screen 2.5 ");
  EXPECT_EQ(sink.text, "to file\n1e+0637");
}

TEST(DirectOutput, LongTextsAreNotLimitedByTheScreen) {
  Bench b;
  StringSink sink;
  b.console.direct_output(&sink);
  const std::string big(100000, 'n');
  b.console.write_text(big);
  EXPECT_EQ(sink.text, big);
}

// The break flag and the checking switch belong to break_state, not to a Console, so they outlast
// each Bench. Resetting them before and after keeps one test's break from ending another test's
// reads.
class BreakChecking : public ::testing::Test {
 protected:
  void SetUp() override {
    break_state::clear_break();
    break_state::set_checking(true);
  }
  void TearDown() override {
    break_state::clear_break();
    break_state::set_checking(true);
  }
};

TEST_F(BreakChecking, OffRemembersOnEndsTheProgram) {
  Bench b;
  b.keys.type("<c-c>x");
  b.console.set_break_checking(false);
  // With checking off the break is only remembered: both reads below still succeed, and the exit
  // comes as soon as checking is turned on again.
  break_state::note_break();
  EXPECT_EQ(b.console.read_event(), KeyEvent::character(3));  // Ctrl-C is an ordinary key
  EXPECT_EQ(b.console.read_event(), KeyEvent::character('x'));
  try {
    b.console.set_break_checking(true);
    // FAIL returns from the test, so it is reached only if no exception was thrown.
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 130);
    EXPECT_FALSE(e.message.empty());
  }
}

TEST_F(BreakChecking, OnWithoutABreakGoesOn) {
  Bench b;
  b.console.set_break_checking(false);
  EXPECT_NO_THROW(b.console.set_break_checking(true));
  EXPECT_TRUE(break_state::checking());
}

TEST_F(BreakChecking, BreakWhileCheckingEndsAtTheNextKey) {
  Bench b;
  b.keys.type("ab");
  EXPECT_EQ(b.console.read_event(), KeyEvent::character('a'));
  // The key b is still waiting at this point, but the break goes first and the read throws instead
  // of returning it.
  break_state::note_break();
  try {
    b.console.read_event();
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 130);
  }
}

TEST(CallInterrupt, VideoBorderColourOnly) {
  struct Case {
    const char* name;
    int number;
    reg in;
    int border;  // afterwards; 0 unless set
  };
  // Only interrupt 0x10 with 0x0B in the high byte of the first register and 0 in that of the
  // second sets the border. The colour is the low four bits: 0x1F gives 15, while 0x0109 is
  // ignored for its high byte of 1.
  const Case cases[] = {
      {"border_9", 0x10, {0x0B00, 9, 0, 0, 0, 0, 0, 0}, 9},
      {"border_takes_low_nibble", 0x10, {0x0B00, 0x1F, 0, 0, 0, 0, 0, 0}, 15},
      {"palette_with_bh_1_ignored", 0x10, {0x0B00, 0x0109, 0, 0, 0, 0, 0, 0}, 0},
      {"other_video_function", 0x10, {0x0E41, 9, 0, 0, 0, 0, 0, 0}, 0},
      {"other_interrupt", 0x21, {0x0B00, 9, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    Bench b;
    const reg out = b.console.call_interrupt(c.number, c.in);
    EXPECT_EQ(out, c.in) << c.name;
    EXPECT_EQ(b.console.border_colour(), c.border) << c.name;
    // The port is told once when the border is set and not at all otherwise. As 0 stands for "not
    // set" here, a case that sets colour 0 would not fit this table.
    EXPECT_EQ(b.port.borders.size(), c.border != 0 ? 1u : 0u) << c.name;
  }
}

TEST(ExitProgram, EndsWithStatusZero) {
  try {
    // exit_program throws rather than ending the process, so the stack unwinds and the test can go
    // on.
    exit_program();
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(e.message.empty());
  }
}

TEST(RunDosCommand, ShellChoiceAndIntro) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  // COMSPEC is preferred, then SHELL, then /bin/sh. An empty COMSPEC counts as not set.
  const Case cases[] = {{"/bin/dash", "/bin/bash", "/bin/dash"},
                        {nullptr, "/bin/bash", "/bin/bash"},
                        {"", "/bin/bash", "/bin/bash"},
                        {nullptr, nullptr, "/bin/sh"}};
  for (const auto& c : cases) {
    testing::ScopedEnv comspec("COMSPEC", c.comspec);
    testing::ScopedEnv shell("SHELL", c.shell);
    Bench b;
    b.screen.write_text("kept");
    const auto before = testing::snapshot(b.screen);
    // An empty command asks for a shell to work in, which is why the intro is given; the text
    // already on the screen must survive it.
    b.console.run_dos_command("");
    EXPECT_EQ(b.port.shells, 1);
    EXPECT_EQ(b.port.shell, c.expected);
    EXPECT_EQ(b.port.intro, "\nType EXIT to return from DOS\n\n");
    EXPECT_EQ(b.port.command, "");
    EXPECT_EQ(testing::snapshot(b.screen), before);
  }
}

TEST(RunDosCommand, CommandRunsWithoutTheIntro) {
  Bench b;
  b.console.run_dos_command("echo hi");
  EXPECT_EQ(b.port.command, "echo hi");
  EXPECT_EQ(b.port.intro, "");
}

TEST(WithTerminalSuspended, ResumesEvenWhenTheWorkThrows) {
  Bench b;
  b.console.with_terminal_suspended([&] { b.port.events += "work;"; });
  EXPECT_EQ(b.port.events, "suspend;work;resume;");
  // Cleared so that the second check sees only the events of the call that throws. The exception
  // still reaches the caller, but after the resume.
  b.port.events.clear();
  EXPECT_THROW(b.console.with_terminal_suspended([] { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(b.port.events, "suspend;resume;");
}

}  // namespace
}  // namespace quill
