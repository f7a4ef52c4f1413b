// Copy and cut reach the terminal's clipboard when the settings ask for it.
#include <gtest/gtest.h>

#include <string>

#include "editor_harness.hpp"
#include "platform/base/terminal_clipboard.hpp"
#include "support/screen_rows.hpp"

namespace quill {
namespace {

struct EditorRun {
  std::string controls;  // what went to the terminal
  std::string clipboard;
  std::string text;
};

EditorRun edit_on_terminal(bool clipboard_on, const std::string& text, const std::string& keys) {
  Screen screen;
  ScriptedKeyboard keyboard(keys + "<f10>");
  testing::RecordingPort port;
  Console console(screen, keyboard, &port);
  screen.open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
  EditorMemory memory;
  memory.terminal_clipboard = clipboard_on;
  EditRequest request = testing::request_for(text);
  request.memory = &memory;
  const EditResult result = edit_text(console, request);
  return {port.controls, memory.clipboard, result.new_text};
}

TEST(TerminalClipboard, CopyAndCutSendTheBlockWhenSwitchedOn) {
  struct Case {
    const char* what;
    const char* keys;
    std::string block;
  };
  const Case cases[] = {
      {"copy", "<s-right><s-right><s-right><c-c>", "a\tb"},
      {"Ctrl-Ins", "<s-down><c-ins>", "a\tb\n"},
      {"cut", "<c-a><c-x>", "a\tb\n\x82"},
      {"cut to the line end", "<s-end><c-x>", "a\tb"},
      {"Ctrl-K, twice", "<c-k><c-k>", "a\tb\n\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditorRun on = edit_on_terminal(true, "a\tb\n\x82", c.keys);
    EXPECT_EQ(on.clipboard, c.block);
    // Every copy or cut sends the clipboard as it then is; the last one holds it all.
    ASSERT_GE(on.controls.size(), clipboard_sequence(c.block).size());
    EXPECT_TRUE(on.controls.ends_with(clipboard_sequence(c.block)));
    const EditorRun off = edit_on_terminal(false, "a\tb\n\x82", c.keys);
    EXPECT_EQ(off.clipboard, c.block);
    EXPECT_EQ(off.controls, "");
  }
}

TEST(TerminalClipboard, NothingIsSentWithoutACopy) {
  const EditorRun run = edit_on_terminal(true, "text", "<c-a>abc<c-v><c-c>");
  EXPECT_EQ(run.controls, "");  // Ctrl-C with nothing selected copies nothing
  EXPECT_EQ(run.text, "abc");
}

}  // namespace
}  // namespace quill
