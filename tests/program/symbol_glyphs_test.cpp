// The glyphs of bytes 1..31 and 127 on their way in: typed or pasted into
// the editor and the line input, and read by --import. Each becomes its
// byte, as the screen shows it, but for the four that would act as a key
// (line feed, tab, carriage return, Esc) when typed or pasted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lineinp.hpp"
#include "note_input.hpp"
#include "platform/base/cp437.hpp"
#include "platform/editor/edit_text.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/key_decoder.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "support/desk.hpp"

namespace quill::testing {
namespace {

std::string utf8_of(std::uint8_t byte) { return cp437::line_to_utf8(std::string(1, char(byte))); }

// What a terminal sends, made keystrokes.
std::vector<KeyEvent> keystrokes(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  std::vector<KeyEvent> out;
  while (auto e = decoder.next(true)) out.push_back(*e);
  return out;
}

std::string bracketed(std::string_view text) {
  return "\x1b[200~" + std::string(text) + "\x1b[201~";
}

// The text the editor gives back after the keystrokes and F10.
std::string edited(const std::vector<KeyEvent>& events) {
  Screen screen;
  ScriptedKeyboard keys;
  Console console(screen, keys);
  screen.open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
  for (const KeyEvent& e : events) keys.press(e);
  keys.type("<f10>");
  EditorMemory memory;
  EditRequest request;
  request.memory = &memory;
  return edit_text(console, request).new_text;
}

// The text the line input gives back after the keystrokes and Enter.
std::string line_typed(const std::vector<KeyEvent>& events) {
  reset_line_input_state();
  Desk desk;
  for (const KeyEvent& e : events) desk.keys.press(e);
  desk.keys.type("<cr>");
  return line_input(desk.console, 10, 10, 58, 30, 25, "Word? ", "").value_or("<none>");
}

TEST(SymbolGlyphs, EachGlyphOfAControlByteTypedPastedAndImported) {
  std::vector<std::uint8_t> bytes;
  for (int b = 1; b < 32; ++b) bytes.push_back(std::uint8_t(b));
  bytes.push_back(127);
  for (const std::uint8_t b : bytes) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const std::string glyph = utf8_of(b);
    const std::string typed_bytes = "x" + glyph + "y";
    const bool acts_as_key = b == 9 || b == 10 || b == 13 || b == 27;
    EXPECT_EQ(cp437::typed_symbol(b), !acts_as_key);
    // Those four stay replaced, by a near equivalent that is no control byte.
    const std::string in = acts_as_key ? cp437::from_utf8(glyph, false).bytes : std::string(1, char(b));
    for (const char c : in)
      if (acts_as_key) {
        EXPECT_GE(std::uint8_t(c), 32);
      }
    const std::string expected = "x" + in + "y";

    EXPECT_EQ(edited(keystrokes(typed_bytes)), expected) << "typed into the editor";
    EXPECT_EQ(edited(keystrokes(bracketed(typed_bytes))), expected) << "pasted into the editor";
    EXPECT_EQ(line_typed(keystrokes(typed_bytes)), expected) << "typed at a prompt";
    EXPECT_EQ(line_typed(keystrokes(bracketed(typed_bytes))), expected) << "pasted at a prompt";

    // --import takes every glyph back as its byte: what --print and the
    // export write comes back whole.
    const StoredText imported = stored_text(typed_bytes);
    EXPECT_EQ(imported.bytes, "x" + std::string(1, char(b)) + "y") << "imported";
    EXPECT_EQ(imported.replaced, 0u);
  }
}

TEST(SymbolGlyphs, TypedSymbolsNeedNoNoticeAndActAsNoKey) {
  // Section sign, pilcrow, heart: what a German keyboard and a paste give.
  // Byte 21 is also Ctrl-U's code and byte 8 Backspace's: typed, they are text.
  const auto events = keystrokes("\xc2\xa7\xc2\xb6\xe2\x99\xa5\xe2\x97\x98");
  ASSERT_EQ(events.size(), 4u);
  for (const KeyEvent& e : events) {
    EXPECT_EQ(e.kind, KeyEvent::Kind::paste);
    EXPECT_EQ(e.replaced, 0u);
  }
  EXPECT_EQ(edited(events), "\x15\x14\x03\x08");
}

}  // namespace
}  // namespace quill::testing
