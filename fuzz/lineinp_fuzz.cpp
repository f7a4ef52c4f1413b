// Line input under random keys. A model of the line state (text, first
// shown index, cursor column, insert mode, whether the initial text has been
// taken on) follows every key. Keys come in bursts, as from fast typing:
// within a burst the next key is already waiting and the field is not drawn.
// After each burst the cursor must stand inside the field at the model's
// column and the field must show the model's text from its first shown
// index. Several inputs run one after another, so the insert mode carrying
// over is exercised too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lineinp.hpp"
#include "platform/base/fatal.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

enum class Op {
  character,
  left,
  right,
  ctrl_left,
  ctrl_right,
  home,
  end,
  del,
  backspace,
  ctrl_backspace,
  ins,
  f8,
  ignored,
  accept,
  cancel
};

struct Step {
  Op op;
  quill::KeyEvent event;
  std::uint8_t ch = 0;
};

// Maps one input byte to a keystroke. The low values are editing and
// ignored keys, a few end the input, the rest type that byte.
Step step_of(std::uint8_t b) {
  using quill::KeyEvent;
  namespace sc = quill::scan;
  switch (b) {
    case 0: return {Op::left, KeyEvent::extended(sc::left)};
    case 1: return {Op::right, KeyEvent::extended(sc::right)};
    case 2: return {Op::ctrl_left, KeyEvent::extended(sc::ctrl_left)};
    case 3: return {Op::ctrl_right, KeyEvent::extended(sc::ctrl_right)};
    case 4: return {Op::home, KeyEvent::extended(sc::home)};
    case 5: return {Op::end, KeyEvent::extended(sc::end)};
    case 6: return {Op::del, KeyEvent::extended(sc::del)};
    case 7: return {Op::backspace, KeyEvent::character(8)};
    case 8: return {Op::ctrl_backspace, KeyEvent::character(127)};
    case 9: return {Op::ins, KeyEvent::extended(sc::ins)};
    case 10: return {Op::f8, KeyEvent::extended(sc::fkey(8))};
    case 11: return {Op::ignored, KeyEvent::character(9)};
    case 12: return {Op::ignored, KeyEvent::extended(sc::up)};
    case 13: return {Op::ignored, KeyEvent::extended(sc::pgdn)};
    case 14: return {Op::ignored, KeyEvent::extended(sc::fkey(3))};
    case 15: return {Op::ignored, KeyEvent::extended(sc::alt_f1)};
    case 16: return {Op::character, KeyEvent::character(1), 1};  // Ctrl-A is a character
    case 17: return {Op::accept, KeyEvent::character(13)};
    case 18: return {Op::accept, KeyEvent::extended(sc::fkey(10))};
    case 19: return {Op::cancel, KeyEvent::character(27)};
    default: break;
  }
  const std::uint8_t c = (b == 27 || b == 127) ? std::uint8_t(b - 1) : b;
  return {Op::character, KeyEvent::character(c), c};
}

// The line state as the rules of the input box build it.
struct Model {
  int width = 0, plen = 0;
  std::string initial;
  std::string text;
  int first = 0;
  int col = 0;
  bool taken_on = false;
  bool* insert = nullptr;

  void move_to(int n) {
    if (plen <= n && n < width) {
      col = n;
    } else if (n >= width) {
      first += n - width + 1;
      col = width - 1;
    } else {
      first = std::max(0, first - (plen - n));
      col = plen;
    }
  }

  void put(std::size_t at, char c) {
    std::string front = text.substr(0, std::min(at, text.size()));
    front.resize(at, ' ');
    std::string rest = at < text.size() ? text.substr(at) : std::string();
    if (!*insert && !rest.empty()) rest.erase(0, 1);
    text = front + c + rest;
  }

  void erase(std::size_t at) {
    if (at < text.size()) text.erase(at, 1);
  }

  void apply(const Step& s) {
    if (s.op != Op::character) taken_on = true;
    const std::size_t at = std::size_t(first + col - plen);
    switch (s.op) {
      case Op::character:
        if (taken_on) {
          put(at, char(s.ch));
          move_to(col + 1);
        } else {
          taken_on = true;
          text = std::string(1, char(s.ch));
          first = 0;
          move_to(plen + 1);
        }
        break;
      case Op::left: move_to(col - 1); break;
      case Op::right: move_to(col + 1); break;
      case Op::ctrl_left: move_to(col - 5); break;
      case Op::ctrl_right: move_to(col + 5); break;
      case Op::home:
        first = 0;
        col = plen;
        break;
      case Op::end: {
        const int length = int(text.size());
        if (plen + length < width) {
          first = 0;
          col = plen + length;
        } else {
          first = plen + length + 1 - width;
          col = width - 1;
        }
        break;
      }
      case Op::del: erase(at); break;
      case Op::backspace:
        if (col > plen) {
          erase(at - 1);
          move_to(col - 1);
        }
        break;
      case Op::ctrl_backspace:
        text.clear();
        first = 0;
        col = plen;
        break;
      case Op::ins: *insert = !*insert; break;
      case Op::f8:
        if (!initial.empty()) {
          text = initial;
          first = 0;
          col = plen;
        }
        break;
      case Op::ignored:
      case Op::accept:
      case Op::cancel: break;
    }
  }

  std::string field() const {
    const std::size_t from = std::size_t(first);
    std::string shown = from < text.size() ? text.substr(from) : std::string();
    shown.resize(std::size_t(width - plen), ' ');
    return shown;
  }
};

// Checks the screen against the model while window 81 is the current one.
void check_screen(quill::Screen& screen, const Model& model) {
  require(screen.current_window() == 81);
  const quill::WindowPos cursor = screen.get_cursor();
  require(cursor.row == 0);
  require(cursor.col >= model.plen && cursor.col < model.width);
  require(cursor.col == model.col);
  const quill::ScreenRect inside = screen.interior_rect();
  const std::string row = screen.row_text(inside.row);
  require(row.compare(std::size_t(inside.col + model.plen), std::size_t(model.width - model.plen),
                      model.field()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = 2 + data[0] % 77;  // 2..78 columns inside the frame
  const int plen = data[1] % width;
  const std::size_t initial_length = data[2] % 12;
  // Keys come in bursts: within one the next key is already waiting, so the
  // field is not drawn; the checks run between bursts.
  const std::size_t burst = 1 + data[3] % 4;
  std::size_t pos = 4;
  std::string initial;
  while (initial.size() < initial_length && pos < size) initial += char(32 + data[pos++] % 95);

  quill::reset_line_input_state();
  bool insert = false;  // the mode at program start is overwrite
  quill::Screen screen;
  quill::ScriptedKeyboard keyboard;
  quill::Console console(screen, keyboard);

  // Window 1 stands behind the box, as in the program.
  screen.open_window(1, 0x70, 0x71, "", 1, 0, 23, 80);
  const std::string prompt(std::size_t(plen), 'p');

  while (pos < size) {
    Model model{width, plen, initial, initial, 0, plen, false, &insert};
    std::vector<Step> steps;
    for (; pos < size; ++pos) {
      steps.push_back(step_of(data[pos]));
      if (steps.back().op == Op::accept || steps.back().op == Op::cancel) {
        ++pos;
        break;
      }
    }
    const bool ends = steps.back().op == Op::accept || steps.back().op == Op::cancel;
    if (!ends) steps.push_back(step_of(17));

    keyboard.then([&] { check_screen(screen, model); });
    std::size_t checked = 0;  // steps the model has taken
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
      keyboard.press(steps[i].event);
      if ((i + 1) % burst == 0) {
        keyboard.then([&, upto = i + 1] {
          for (; checked < upto; ++checked) model.apply(steps[checked]);
          check_screen(screen, model);
        });
      }
    }
    keyboard.press(steps.back().event);
    std::optional<std::string> result;
    try {
      result = quill::line_input(console, 10, 1, width, 30, 25, prompt, initial);
    } catch (const quill::PlatformError&) {
      std::abort();  // the box fits on the screen: no window error may happen
    }
    require(keyboard.pending() == 0);
    for (; checked < steps.size(); ++checked) model.apply(steps[checked]);
    require(quill::line_input_insert_mode() == insert);
    if (steps.back().op == Op::cancel) {
      require(!result.has_value());
    } else {
      require(result.has_value() && *result == model.text);
    }
    require(screen.current_window() == 1 && !screen.is_open(81));
  }
  return 0;
}
