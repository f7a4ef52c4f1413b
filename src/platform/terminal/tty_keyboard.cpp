/*
 * Turns bytes from a descriptor into key events, and answers signals on the same loop. next_event
 * acts on flagged signals, tries the decoder, then polls the descriptor and the wake pipe
 * together, with a timeout only while the decoder holds unfinished bytes. event_waiting is the
 * non-blocking peek: it parks a decoded event in ready_, which the following next_event hands out
 * first. A request to end, or a terminal's end of input, leaves as a thrown ProgramExit.
 */
#include "platform/terminal/tty_keyboard.hpp"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/break_state.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/input_wait.hpp"
#include "platform/terminal/terminal_signals.hpp"

namespace quill {

TtyKeyboard::TtyKeyboard(int fd, TerminalKeys keys, bool is_terminal, Hooks hooks, Waits waits)
    : fd_(fd), decoder_(std::move(keys), {}, waits.paste), is_terminal_(is_terminal),
      hooks_(std::move(hooks)), waits_(waits) {}

// take() has already marked a signalled end; note_ending() matters for a hang-up found by reading,
// where no signal was taken.
void TtyKeyboard::end_program(int status, const std::string& why) {
  // The unsaved text is written once the terminal is restored (main).
  terminal_signals::note_ending();
  throw ProgramExit{status, "quillery: " + why, true};
}

void TtyKeyboard::act_on_signals() {
  const auto pending = terminal_signals::take();
  if (pending.suspend && hooks_.stop) hooks_.stop();
  if (pending.resize && hooks_.resized) hooks_.resized();
  switch (pending.stop_request) {
    case 0: return;
    case SIGHUP:
      if (hooks_.hung_up) hooks_.hung_up();
      end_program(128 + SIGHUP, "the terminal hung up");
    case SIGTERM: end_program(128 + SIGTERM, "terminated");
    default: {
      const char* name = ::sigabbrev_np(pending.stop_request);
      // Real-time signals have no abbreviation, so their number is given instead; SIGUSR1, 10 on
      // x86 Linux, gives status 138.
      end_program(128 + pending.stop_request,
                  name != nullptr ? std::string("ended by SIG") + name
                                  : "ended by signal " + std::to_string(pending.stop_request));
    }
  }
}

TtyKeyboard::Read TtyKeyboard::read_available() {
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed(std::string_view(buffer, std::size_t(n)));
    return Read::data;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Read::nothing;
  return Read::ended;  // end of file, or EIO from a terminal that has gone
}

// The break test runs when an event is handed out, so a Ctrl-C parked by event_waiting still
// follows the setting in force at that moment.
std::optional<KeyEvent> TtyKeyboard::deliver(KeyEvent event) {
  // With break checking on, Ctrl-C is a Ctrl-Break.
  if (event.is_char(3) && break_state::checking()) {
    break_state::note_break();
    return std::nullopt;
  }
  return event;
}

std::optional<KeyEvent> TtyKeyboard::decoded(bool idle) {
  while (auto event = decoder_.next(idle))
    if (mouse_ || event->kind != KeyEvent::Kind::mouse) return event;
  return std::nullopt;
}

std::optional<KeyEvent> TtyKeyboard::next_event() {
  if (ready_) {
    auto event = std::move(*ready_);
    ready_.reset();
    return deliver(std::move(event));
  }
  for (;;) {
    act_on_signals();
    // Tested after take() has drained the pipe: a SIGINT landing later leaves a byte there, so the
    // poll below returns at once.
    if (break_state::checking() && break_state::break_pending()) return std::nullopt;
    if (auto event = decoded()) return deliver(std::move(*event));
    if (ended_) {
      decoder_.end_of_input();
      if (auto event = decoded(true)) return deliver(std::move(*event));
      return std::nullopt;
    }

    const auto pending = decoder_.pending();
    int timeout = -1;
    switch (pending) {
      case KeyDecoder::Pending::nothing: break;
      case KeyDecoder::Pending::escape: timeout = int(waits_.escape.count()); break;
      case KeyDecoder::Pending::sequence: timeout = int(waits_.sequence.count()); break;
      case KeyDecoder::Pending::paste:
        // At least a millisecond: the decoder's clock decides when it ends.
        timeout = std::max(1, int(decoder_.paste_wait_left().count()));
        break;
    }
    // A wait for the user's next key may last any time: what is held
    // across requests goes back first.
    if (timeout < 0) before_waiting_for_input();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {terminal_signals::wake_fd(), POLLIN, 0}};
    // Without a wake pipe its descriptor is -1 and only the keyboard is polled; a signal then
    // shows as EINTR.
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      continue;
    }
    if (ready == 0) {
      // A lone Esc is not delivered on its first timeout; the loop goes round to wait again.
      if (pending == KeyDecoder::Pending::escape)
        decoder_.pause();
      else if (auto event = decoded(true))
        return deliver(std::move(*event));
      continue;
    }
    // Hang-up and error states are read as well, so bytes still queued are decoded before the end
    // is seen.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        read_available() == Read::ended) {
      if (is_terminal_) {
        if (hooks_.hung_up) hooks_.hung_up();
        end_program(129, "the terminal hung up");
      }
      ended_ = true;
    }
  }
}

bool TtyKeyboard::event_waiting() {
  if (ready_) return true;
  if (auto event = decoded()) {
    ready_ = std::move(event);
    return true;
  }
  if (ended_) return false;
  pollfd fd{fd_, POLLIN, 0};
  // Repeats because a read may bring only part of a sequence, or just unused mouse reports.
  while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
    if (read_available() != Read::data) break;
    if (auto event = decoded()) {
      ready_ = std::move(event);
      return true;
    }
  }
  return false;
}

}  // namespace quill
