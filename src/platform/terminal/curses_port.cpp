#include "platform/terminal/curses_port.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/base/child_process.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/dos_shell.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/terminal/colour_map.hpp"
#include "platform/terminal/terminal_signals.hpp"

// Last: it defines every terminfo capability name as a macro.
#include <term.h>

namespace quill {

namespace {

constexpr const char* too_small_text =
    "Quillery needs a terminal of at least 80 columns and 25 rows.";
constexpr const char* keys_ignored_text = "Keys are ignored until it is large enough.";

// Reads whichever terminfo entry is current, so newterm or setupterm must have run. The result is
// a copy, which outlives the entry.
std::optional<std::string> terminfo_string(const std::string& name) {
  char* value = tigetstr(const_cast<char*>(name.c_str()));
  // Null means the capability is absent, and -1 that the name is not a string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::nullopt;
  return std::string(value);
}

// Glyphs are drawn as wide characters, which needs a UTF-8 locale. Only the
// character type is taken from the user: numbers keep the C format ("%g").
void choose_locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  // The name is spelled differently between systems. If neither is installed the user's locale
  // stays, utf8_locale() answers false, and draw_cell falls back to ASCII.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

bool utf8_locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Bracketed paste, from terminfo where the entry has it, else the xterm
// form for the terminals known to take it.
std::string paste_mode(bool on) {
  if (auto s = terminfo_string(on ? "BE" : "BD")) return *s;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return {};
  const std::string_view t = term;
  // Matching by prefix lets "xterm-256color" count as xterm. A type outside these families, such
  // as "linux", gets an empty string, and nothing is sent for paste.
  for (std::string_view family :
       {"xterm", "tmux", "screen", "rxvt", "vte", "foot", "alacritty", "kitty"})
    if (t.starts_with(family)) return on ? "\033[?2004h" : "\033[?2004l";
  return {};
}

// Alt as an Esc before the key (xterm's metaSendsEscape, mode 1036) rather
// than the key's byte with its eighth bit set, which in a UTF-8 terminal
// arrives as a letter such as "ø". The terminal's own setting is saved
// first (XTSAVE) and put back after (XTRESTORE). Other terminals ignore the
// mode; the Linux console is left alone.
std::string alt_as_escape(bool on) {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return {};
  const std::string_view t = term;
  if (!t.starts_with("xterm") && !t.starts_with("mlterm")) return {};
  return on ? "\033[?1036s\033[?1036h" : "\033[?1036r";
}

}  // namespace

CursesPort::~CursesPort() { stop(); }

void CursesPort::start(bool no_colour, bool mouse, bool pc_colours) {
  choose_locale();
  termios found{};
  const bool have_modes = ::tcgetattr(STDOUT_FILENO, &found) == 0;
  terminal_signals::install();  // before curses, so that it leaves the signals to us

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    terminal_signals::uninstall();
    const char* term = std::getenv("TERM");
    throw ProgramExit{1, std::string("quillery: cannot use the terminal type '") +
                             (term != nullptr ? term : "") + "'"};
  }
  // Every screen is drawn at fixed places: a terminal that cannot move its
  // cursor there (TERM=dumb, a printing terminal) would show nothing usable.
  if (!terminfo_string("cup")) {
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    terminal_signals::uninstall();
    const char* term = std::getenv("TERM");
    throw ProgramExit{1, std::string("quillery: the terminal type '") +
                             (term != nullptr ? term : "") +
                             "' cannot move the cursor; Quillery needs a full-screen terminal"
                             " (set TERM to the terminal's type, e.g. xterm-256color)"};
  }
  started_ = true;
  in_screen_mode_ = true;
  utf8_ = utf8_locale();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  typeahead(-1);  // the keyboard reads the tty itself

  if (!no_colour && has_colors()) {
    start_color();
    const int direct = tigetflag(const_cast<char*>("RGB"));
    colours_ = colour_model({COLORS, COLOR_PAIRS, direct > 0}, false, pc_colours);
    if (colours_ != ColourModel::none) {
      const int black = terminal_colour(0, colours_);
      assume_default_colors(black, black);
    }
  }

  paste_on_ = paste_mode(true) + alt_as_escape(true);
  paste_off_ = alt_as_escape(false) + paste_mode(false);
  // Without an alternate screen the last screen would stay on the terminal.
  clear_at_end_ = !terminfo_string("rmcup") && terminfo_string("clear").has_value();
  // xterm's mouse reports: button presses and moves while held (1002), in
  // the SGR form (1006), which has no limit of 223 columns. Switched on and
  // off with the screen, like bracketed paste.
  if (mouse) {
    paste_on_ += "\033[?1002h\033[?1006h";
    paste_off_ += "\033[?1006l\033[?1002l";
  }
  std::string reset;
  for (const char* cap : {"sgr0", "rmkx", "cnorm", "rmcup"})
    if (auto s = terminfo_string(cap)) reset += *s;
  if (clear_at_end_) reset += *terminfo_string("clear");
  reset += paste_off_;
  if (have_modes) terminal_signals::prepare_emergency_reset(STDOUT_FILENO, found, reset);

  refresh();
  write_terminal(paste_on_);
  redraw_all_ = true;
}

void CursesPort::stop() {
  if (!started_) return;
  const bool shown = in_screen_mode_;
  leave_screen_mode();
  // Without an alternate screen, the program's last screen goes, in the
  // terminal's own colours once curses has reset them: what the terminal
  // showed before the program was drawn over long ago.
  if (shown && clear_at_end_) write_terminal(*terminfo_string("clear"));
  terminal_signals::uninstall();
  delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
  for (const auto& [fd, flags] : saved_flags_) ::fcntl(fd, F_SETFL, flags);
  saved_flags_.clear();
  started_ = false;
}

void CursesPort::hung_up() {
  // Restored in stop(): the flags belong to the tty, which others share.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) continue;
    saved_flags_.emplace_back(fd, flags);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

namespace {

// The key table, and whether the terminal has a meta key (km) that may set
// a key's eighth bit for Alt.
TerminalKeys terminfo_keys() {
  TerminalKeys keys = terminal_keys_from(terminfo_string);
  keys.meta_key = tigetflag(const_cast<char*>("km")) > 0;
  return keys;
}

}  // namespace

TerminalKeys CursesPort::terminal_keys() const { return terminfo_keys(); }

std::optional<TerminalKeys> terminal_keys_of_type(const std::string& type) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(type.c_str(), -1, &status) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  TerminalKeys keys = terminfo_keys();
  TERMINAL* const loaded = cur_term;
  set_curterm(previous);
  del_curterm(loaded);
  return keys;
}

void CursesPort::write_terminal(std::string_view bytes) {
  // A terminal that has gone takes nothing; the hang-up says the rest.
  (void)write_all(STDOUT_FILENO, bytes);
}

void CursesPort::send_control(std::string_view bytes) {
  // Outside screen mode the bytes are dropped, not kept for later: the terminal then belongs to a
  // shell.
  if (in_screen_mode_) write_terminal(bytes);
}

void CursesPort::enter_screen_mode() {
  if (!started_ || in_screen_mode_) return;
  reset_prog_mode();
  in_screen_mode_ = true;
  // Other programs may have written over the screen, so curses must not trust its picture of it;
  // the next refresh repaints everything.
  clearok(curscr, TRUE);
  refresh();
  write_terminal(paste_on_);
  // Comes last, as it returns early unless in_screen_mode_ is set. It picks up a size changed
  // while away and presents the last Screen again.
  resized();
}

void CursesPort::leave_screen_mode() {
  if (!in_screen_mode_) return;
  // Paste and mouse reports are switched off before the terminal is handed over, or the next
  // program would receive them as input.
  write_terminal(paste_off_);
  endwin();
  in_screen_mode_ = false;
}

void CursesPort::resized() {
  if (!in_screen_mode_) return;
  winsize size{};
  // A terminal that reports no size, or a zero one, keeps the size curses already has. resizeterm
  // updates LINES and COLS, which present() and screen_hidden() read.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  redraw_all_ = true;
  clearok(curscr, TRUE);
  if (last_screen_ != nullptr) present(*last_screen_);
}

void CursesPort::draw_cell(int row, int col, const Cell& cell) {
  const CellLook look = look_of(cell.attr, colours_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const short pair = colour_pair(cell.attr & 0x0F, (cell.attr >> 4) & 0x07);
  wchar_t glyph[2] = {wchar_t(cp437::to_unicode(cell.ch)), L'\0'};
  if (!utf8_ || ::wcwidth(glyph[0]) != 1)
    glyph[0] = cell.ch < 128 && cell.ch >= 32 ? cell.ch : L'?';
  cchar_t wide{};
  setcchar(&wide, glyph, attrs, pair, nullptr);
  mvadd_wch(top_ + row, left_ + col, &wide);
}

short CursesPort::colour_pair(int pc_foreground, int pc_background) {
  if (colours_ == ColourModel::none) return 0;
  const int index = pc_colour_pair(pc_foreground, pc_background, colours_);
  if (index != 0 && !pair_ready_[std::size_t(index)]) {
    init_extended_pair(index, terminal_colour(pc_foreground, colours_),
                       terminal_colour(pc_background, colours_));
    pair_ready_[std::size_t(index)] = true;
  }
  return short(index);
}

void CursesPort::draw_border() {
  attr_set(A_NORMAL, colour_pair(7, border_colour_), nullptr);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const bool inside =
          r >= top_ && r < top_ + screen_rows && c >= left_ && c < left_ + screen_cols;
      if (!inside) mvaddch(r, c, ' ');
    }
  }
  attr_set(A_NORMAL, 0, nullptr);
}

void CursesPort::draw_too_small() {
  attr_set(A_NORMAL, 0, nullptr);
  erase();
  // Light grey on black, the PC's own text; without colours the terminal's.
  attr_set(A_NORMAL, colour_pair(7, 0), nullptr);
  mvaddnstr(0, 0, too_small_text, cols_);
  if (rows_ > 1) mvaddnstr(1, 0, keys_ignored_text, cols_);
  attr_set(A_NORMAL, 0, nullptr);
  curs_set(0);
}

void CursesPort::present(const Screen& screen) {
  // Kept even outside screen mode, so that coming back shows the newest Screen given.
  last_screen_ = &screen;
  if (!in_screen_mode_) return;
  rows_ = LINES;
  cols_ = COLS;
  const bool small = rows_ < screen_rows || cols_ < screen_cols;
  if (small != too_small_) redraw_all_ = true;
  too_small_ = small;
  // Odd space leaves the extra row below and the extra column on the right: for 25 by 80 cells on
  // a 30 by 101 terminal, top_ is 5 / 2 = 2 and left_ is 21 / 2 = 10.
  top_ = small ? 0 : (rows_ - screen_rows) / 2;
  left_ = small ? 0 : (cols_ - screen_cols) / 2;

  if (redraw_all_) {
    // erase() blanks the window, so the record of drawn cells is emptied with it; otherwise
    // draw_changed_cells would skip cells that are now blank.
    shown_.fill(std::nullopt);
    shown_version_ = 0;
    attr_set(A_NORMAL, 0, nullptr);
    erase();
    if (too_small_)
      draw_too_small();
    else
      draw_border();
    redraw_all_ = false;
  }
  if (too_small_) {
    refresh();
    return;
  }
  if (screen.version() != shown_version_) {
    draw_changed_cells(screen);
    shown_version_ = screen.version();
  }
  // Placed after the cells, because drawing them moves the curses cursor.
  show_cursor(screen);
  refresh();
}

void CursesPort::draw_changed_cells(const Screen& screen) {
  for (int r = 0; r < screen_rows; ++r) {
    for (int c = 0; c < screen_cols; ++c) {
      const Cell cell = screen.cell(r, c);
      auto& shown = shown_[std::size_t(r * screen_cols + c)];
      // An empty entry means nothing is known to be drawn there, so the cell is drawn even if it
      // is blank.
      if (shown && *shown == cell) continue;
      draw_cell(r, c, cell);
      shown = cell;
    }
  }
}

void CursesPort::show_cursor(const Screen& screen) {
  if (const auto cursor = screen.hardware_cursor()) {
    move(top_ + cursor->row, left_ + cursor->col);
    curs_set(1);
  } else {
    curs_set(0);
  }
}

void CursesPort::set_border(int colour) {
  // Only the low four bits count, so 17 is the same border as 1. A new colour is drawn at the next
  // present().
  if ((colour & 15) == border_colour_) return;
  border_colour_ = colour & 15;
  redraw_all_ = true;
}

int CursesPort::run_shell(std::string_view intro, const std::string& shell,
                          std::string_view command) {
  leave_screen_mode();
  std::fwrite(intro.data(), 1, intro.size(), stdout);
  // Flushed before the child starts, so that its output cannot come ahead of the intro.
  std::fflush(stdout);

  // An interactive shell learns EXIT; a command is run as it is.
  const std::optional<InteractiveShell> interactive =
      command.empty() ? std::optional<InteractiveShell>(std::in_place, shell) : std::nullopt;
  ChildCommand command_line;
  if (interactive) {
    command_line = interactive->command();
  } else {
    command_line.argv = {shell, "-c", std::string(command)};
    command_line.search_path = false;  // the shell is named by its path
  }
  command_line.reset_all_signals = true;  // the shell owns the terminal's signals
  // Ignored before the child starts: Ctrl-C reaches every process in the terminal's foreground
  // group and is meant for the shell.
  terminal_signals::ignore_interrupts(true);
  const StartedChild child = start_child(command_line);
  const int status = child.error == 0 ? wait_child(child.pid).value_or(0) : 0;
  terminal_signals::ignore_interrupts(false);
  // Screen mode is restored before a failed start is reported, so both outcomes leave the port in
  // the same state.
  enter_screen_mode();
  if (child.error != 0)
    fatal_error(error::shell_failed,
                "cannot run the shell " + shell + ": " + std::strerror(child.error));
  // A shell's own convention: exit status 3 gives 3, and an end by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void CursesPort::suspend() { leave_screen_mode(); }

// The size curses knows is the one of the last resize the keyboard acted on,
// which is always before the key about to be handed on.
bool CursesPort::screen_hidden() const {
  return in_screen_mode_ && (LINES < screen_rows || COLS < screen_cols);
}

void CursesPort::resume() { enter_screen_mode(); }

std::optional<std::pair<int, int>> CursesPort::screen_cell(int row, int col) const {
  if (screen_hidden()) return std::nullopt;
  // Undoes the centring of the last present(): with top_ 2 and left_ 10, terminal cell (2, 10) is
  // screen cell (0, 0), and (2, 9) lies in the border and gives nothing.
  const int r = row - top_, c = col - left_;
  if (r < 0 || r >= screen_rows || c < 0 || c >= screen_cols) return std::nullopt;
  return std::pair{r, c};
}

}  // namespace quill
