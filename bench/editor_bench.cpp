// The cost of one keystroke in the editor, on a 1 KB and on a 10 MB text:
// typing in the middle, cursor down and page down. Each keystroke goes the
// way a real one goes (EditorSession::handle, then the redraw of the window),
// so the figures for both sizes should be the same.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/editor/editor_session.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"

namespace {

using namespace quill;

// Lines of a few words, like a note, up to the size asked for; with
// one_line, a single paragraph without any line feed.
std::string note_text(std::size_t size, bool one_line = false) {
  static const char* words[] = {"note", "kept", "for",  "the", "meeting", "on", "Tuesday",
                                "with", "a",    "list", "of",  "things",  "to", "bring"};
  std::string text;
  text.reserve(size + 80);
  std::size_t w = 0, line = 0;
  while (text.size() < size) {
    text += words[w++ % 14];
    line += 1;
    text += line % 11 == 0 && !one_line ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

struct Editor {
  Screen screen;
  ScriptedKeyboard keys;
  Console console{screen, keys};
  std::unique_ptr<EditorSession> session;

  Editor(std::size_t size, std::size_t start, bool one_line = false) {
    screen.open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
    EditRequest r;
    r.text = note_text(size, one_line);
    r.start_pos = start == 0 ? 0 : r.text.size() / 2;
    r.header2 = "bench";
    session = std::make_unique<EditorSession>(console, r);
    session->draw();
  }
  void key(const KeyEvent& k) {
    session->handle(k);
    session->draw();
  }
};

void type_in_the_middle(benchmark::State& state) {
  Editor e(std::size_t(state.range(0)), 1);
  int n = 0;
  for (auto _ : state) {
    // Mostly letters, a line break now and then, as in writing.
    e.key(KeyEvent::character(++n % 40 == 0 ? '\r' : 'x'));
  }
  benchmark::DoNotOptimize(e.session->core().size());
  state.SetLabel(std::to_string(state.range(0)) + " bytes");
}

// The same in a text that is one paragraph: the rows of the long line are
// kept between keystrokes, so this too should not depend on the size.
void type_in_one_long_line(benchmark::State& state) {
  Editor e(std::size_t(state.range(0)), 1, true);
  for (auto _ : state) e.key(KeyEvent::character('x'));
  state.SetLabel(std::to_string(state.range(0)) + " bytes in one line");
}

// Moves by key until the end of the text, then (untimed) back to the start.
void move_through(benchmark::State& state, std::uint8_t key) {
  Editor e(std::size_t(state.range(0)), 0);
  for (auto _ : state) {
    e.key(KeyEvent::extended(key));
    if (e.session->core().cursor() == e.session->core().size()) {
      state.PauseTiming();
      e.key(KeyEvent::extended(scan::ctrl_home));
      state.ResumeTiming();
    }
  }
  state.SetLabel(std::to_string(state.range(0)) + " bytes");
}

void cursor_down(benchmark::State& state) { move_through(state, scan::down); }
void page_down(benchmark::State& state) { move_through(state, scan::pgdn); }

constexpr long small_text = 1024;
constexpr long large_text = 10L * 1024 * 1024;

BENCHMARK(type_in_the_middle)->Arg(small_text)->Arg(large_text);
BENCHMARK(type_in_one_long_line)->Arg(small_text)->Arg(large_text);
BENCHMARK(cursor_down)->Arg(small_text)->Arg(large_text);
BENCHMARK(page_down)->Arg(small_text)->Arg(large_text);

}  // namespace

BENCHMARK_MAIN();
