#include "platform/editor/edit_text.hpp"

#include <algorithm>

#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/editor/editor_session.hpp"
#include "platform/screen/console.hpp"

namespace quill {

EditResult edit_text(Console& console, const EditRequest& request) {
  if (request.text.size() > max_edit_text)
    fatal_error(error::string_too_long, "the text is longer than 64 MiB");
  Screen& screen = console.screen();
  // The editor's window is the one the user looks at.
  if (screen.current_window() != 0) screen.select_window(screen.current_window());

  EditorSession session(console, request);
  const bool view_only = session.view_only();
  // While the text differs from the one given, a hang-up saves it.
  RescueGuard rescue([&session, &request, view_only]() -> std::optional<RescueText> {
    if (view_only || !session.core().changed()) return std::nullopt;
    return RescueText{request.header2, session.core().text()};
  });

  const EditorOutcome outcome = session.run();
  EditResult result;
  result.status = outcome == EditorOutcome::saved ? 0 : outcome == EditorOutcome::stopped ? 2 : 1;
  // Esc discards the changes since the text was last stored: it comes back as
  // F2 stored it, or as it was given.
  if (outcome == EditorOutcome::saved && !view_only) {
    result.new_text = session.core().text();
  } else {
    result.new_text = session.stored_text() ? *session.stored_text() : request.text;
    if (!view_only && session.core().changed()) result.dropped = session.core().text();
  }
  result.end_pos = std::min(session.core().cursor(), result.new_text.size());
  return result;
}

}  // namespace quill
