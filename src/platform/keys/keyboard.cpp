#include "platform/keys/keyboard.hpp"

#include "platform/base/input_wait.hpp"
#include "platform/keys/key_names.hpp"

namespace quill {

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view keys) {
  for (auto& e : parse_keys(keys)) queue_.emplace_back(std::move(e));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::press(KeyEvent event) {
  queue_.emplace_back(std::move(event));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::then(std::function<void()> action) {
  queue_.emplace_back(std::move(action));
  return *this;
}

void ScriptedKeyboard::run_actions() {
  while (!queue_.empty() && std::holds_alternative<std::function<void()>>(queue_.front())) {
    auto action = std::move(std::get<std::function<void()>>(queue_.front()));
    // The action leaves the queue before it runs, so it may itself queue or read keys without
    // being started twice.
    queue_.pop_front();
    action();
  }
}

std::optional<KeyEvent> ScriptedKeyboard::next_event() {
  run_actions();
  // As at the terminal, a key is waited for with nothing held.
  before_waiting_for_input();
  if (queue_.empty()) return std::nullopt;
  KeyEvent e = std::move(std::get<KeyEvent>(queue_.front()));
  queue_.pop_front();
  return e;
}

bool ScriptedKeyboard::event_waiting() {
  // An action at the head is a pause: the keys after it are not there yet.
  return !queue_.empty() && std::holds_alternative<KeyEvent>(queue_.front());
}

}  // namespace quill
