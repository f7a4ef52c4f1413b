// What the console needs of a real terminal. The ncurses backend implements
// it; headless runs have none, or a recording stand-in in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quill {

class Screen;

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;
  // Shows the screen model; only what changed since the last call is sent.
  virtual void present(const Screen& screen) = 0;
  // The colour around the 80x25 screen when the terminal is larger.
  virtual void set_border(int colour) = 0;
  // Leaves screen mode, prints intro, runs shell interactively (or with
  // "-c command" when command is not empty) with the terminal in its normal
  // mode, and brings the screen back exactly. Returns the shell's status.
  virtual int run_shell(std::string_view intro, const std::string& shell,
                        std::string_view command) = 0;
  // Leaves screen mode so that plain output can go to the terminal, and back.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Sends a control sequence to the terminal as it is, while the screen is
  // shown (the OSC 52 of the clipboard, say); nothing happens otherwise.
  virtual void send_control(std::string_view) {}
  // Whether the screen is hidden (behind a notice that the terminal is too
  // small), so that the user cannot see what a key would do.
  virtual bool screen_hidden() const { return false; }
  // The cell of the 80x25 screen at a cell of the terminal; nothing beside
  // the screen (a larger terminal shows it in the middle) or while hidden.
  virtual std::optional<std::pair<int, int>> screen_cell(int row, int col) const {
    return std::pair{row, col};
  }
};

}  // namespace quill
