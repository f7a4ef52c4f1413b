// The terminal key decoder under arbitrary bytes and under streams of
// well-formed key sequences.
//  - Arbitrary bytes, fed in arbitrary pieces: no crash, every byte is used
//    up once the input goes idle, at most one keystroke per byte, and the
//    keystrokes do not depend on where the pieces were cut.
//  - Well-formed sequences of the xterm family, cut anywhere: each one gives
//    back exactly its PC keystroke, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys/key_decoder.hpp"
#include "platform/keys/keyboard.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

using quill::KeyEvent;
namespace sc = quill::scan;

// Feeds the bytes in pieces whose lengths come from cuts, taking every
// keystroke as soon as it is complete, and drains the rest as the input's end.
std::vector<KeyEvent> decode(const std::string& bytes, const std::uint8_t* cuts,
                             std::size_t n_cuts) {
  quill::KeyDecoder decoder;
  std::vector<KeyEvent> events;
  std::size_t at = 0, cut = 0;
  while (at < bytes.size()) {
    const std::size_t piece = n_cuts == 0 ? bytes.size() : 1 + cuts[cut++ % n_cuts] % 8;
    decoder.feed(std::string_view(bytes).substr(at, piece));
    at += piece;
    while (auto event = decoder.next()) events.push_back(*event);
  }
  decoder.end_of_input();
  while (auto event = decoder.next(true)) events.push_back(*event);
  require(!decoder.has_bytes());
  return events;
}

struct Known {
  const char* bytes;
  KeyEvent event;
};

const Known known[] = {
    {"a", KeyEvent::character('a')},
    {"Z", KeyEvent::character('Z')},
    {"7", KeyEvent::character('7')},
    {" ", KeyEvent::character(' ')},
    {"\r", KeyEvent::character(13)},
    {"\t", KeyEvent::character(9)},
    {"\x7f", KeyEvent::character(8)},    // Backspace
    {"\x08", KeyEvent::character(127)},  // Ctrl-Backspace
    {"\x01", KeyEvent::character(1)},
    {"\xc3\xa9", KeyEvent::character(0x82)},  // e acute
    {"\xc3\xbc", KeyEvent::character(0x81)},  // u umlaut
    {"\x1b[A", KeyEvent::extended(sc::up)},
    {"\x1b[B", KeyEvent::extended(sc::down)},
    {"\x1b[C", KeyEvent::extended(sc::right)},
    {"\x1b[D", KeyEvent::extended(sc::left)},
    {"\x1bOA", KeyEvent::extended(sc::up)},
    {"\x1b[H", KeyEvent::extended(sc::home)},
    {"\x1b[F", KeyEvent::extended(sc::end)},
    {"\x1b[2~", KeyEvent::extended(sc::ins)},
    {"\x1b[3~", KeyEvent::extended(sc::del)},
    {"\x1b[5~", KeyEvent::extended(sc::pgup)},
    {"\x1b[6~", KeyEvent::extended(sc::pgdn)},
    {"\x1bOP", KeyEvent::extended(sc::fkey(1))},
    {"\x1bOS", KeyEvent::extended(sc::fkey(4))},
    {"\x1b[15~", KeyEvent::extended(sc::fkey(5))},
    {"\x1b[21~", KeyEvent::extended(sc::fkey(10))},
    {"\x1b[23~", KeyEvent::extended(sc::f11)},
    {"\x1b[24~", KeyEvent::extended(sc::f12)},
    {"\x1b[Z", KeyEvent::extended(sc::shift_tab)},
    {"\x1b[1;5D", KeyEvent::extended(sc::ctrl_left)},
    {"\x1b[1;5C", KeyEvent::extended(sc::ctrl_right)},
    {"\x1b[1;5H", KeyEvent::extended(sc::ctrl_home)},
    {"\x1b[1;5F", KeyEvent::extended(sc::ctrl_end)},
    {"\x1b[5;5~", KeyEvent::extended(sc::ctrl_pgup)},
    {"\x1b[6;5~", KeyEvent::extended(sc::ctrl_pgdn)},
    {"\x1b[1;2A", KeyEvent::extended(sc::up, true)},
    {"\x1b[1;2D", KeyEvent::extended(sc::left, true)},
    {"\x1bx", KeyEvent::extended(sc::alt_of('x'))},
    {"\x1b"
     "5",
     KeyEvent::extended(sc::alt_of('5'))},
    {"\x1b[200~pasted\r\ntext\x1b[201~", KeyEvent::pasted("pasted\ntext")},
    {"\x1b[200~\x1b[201~", KeyEvent::pasted("")},
};
constexpr std::size_t known_count = sizeof known / sizeof known[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t half = size / 2;

  // Arbitrary bytes: the first half, cut by the second half and not at all.
  const std::string raw(reinterpret_cast<const char*>(data), half);
  const auto whole = decode(raw, nullptr, 0);
  require(whole.size() <= raw.size());
  require(decode(raw, data + half, size - half) == whole);

  // Well-formed sequences chosen by the bytes, cut by the same bytes; a lone
  // Esc may only come last, where nothing can follow it.
  std::string stream;
  std::vector<KeyEvent> expected;
  for (std::size_t i = 0; i < size; ++i) {
    const Known& k = known[data[i] % known_count];
    stream += k.bytes;
    expected.push_back(k.event);
  }
  if (data[0] & 0x80) {
    stream += '\x1b';
    expected.push_back(KeyEvent::character(27));
  }
  require(decode(stream, data, size) == expected);
  return 0;
}
