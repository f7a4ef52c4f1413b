/*
 * Keeps the steps in one vector with a count, done_, of those in effect: undo lowers it, redo
 * raises it, and a new change cuts off what lies above it. Undo and redo only hand back a step;
 * the text itself is not touched here. A recorded change goes into the open group if there is one,
 * else extends the last step through join, else starts a new step.
 */
#include "platform/editor/edit_history.hpp"

namespace quill {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
}  // namespace

bool EditHistory::join(const TextChange& c, ChangeKind kind, std::size_t after) {
  if (!joinable_ || kind == ChangeKind::other || kind != last_kind_ || done_ == 0 ||
      done_ != steps_.size())
    return false;
  EditStep& step = steps_.back();
  if (step.changes.size() != 1) return false;
  TextChange& last = step.changes.back();
  switch (kind) {
    case ChangeKind::typing:
      if (c.pos != last.pos + last.inserted.size()) return false;
      // A blank after a word begins a new step, so undo takes back a word.
      if (!c.inserted.empty() && blank(c.inserted.front()) && !last.inserted.empty() &&
          !blank(last.inserted.back()))
        return false;
      last.removed += c.removed;
      last.inserted += c.inserted;
      break;
    case ChangeKind::erase_back:
      // Each Backspace must end where the last one began: removing "c" at 2 and then "b" at 1
      // gives 1 + 1 == 2, and the step becomes "bc" at 1.
      if (!c.inserted.empty() || !last.inserted.empty() || c.pos + c.removed.size() != last.pos)
        return false;
      last.removed.insert(0, c.removed);
      last.pos = c.pos;
      break;
    case ChangeKind::erase_forward:
      if (!c.inserted.empty() || !last.inserted.empty() || c.pos != last.pos) return false;
      last.removed += c.removed;
      break;
    case ChangeKind::other: return false;
  }
  step.cursor_after = after;
  return true;
}

void EditHistory::drop_redo() {
  // A saved state among the dropped steps can no longer be reached; its count would otherwise
  // match a different text once new steps are recorded.
  if (saved_ && *saved_ > done_) saved_.reset();
  steps_.resize(done_);
}

void EditHistory::record(TextChange change, ChangeKind kind, std::size_t before,
                         std::size_t after) {
  drop_redo();  // a new change ends what could be redone
  if (group_depth_ > 0) {
    steps_.back().changes.push_back(std::move(change));
    steps_.back().cursor_after = after;
    return;
  }
  if (join(change, kind, after)) return;
  steps_.push_back({{std::move(change)}, before, after});
  done_ = steps_.size();
  joinable_ = kind != ChangeKind::other;
  last_kind_ = kind;
}

void EditHistory::open_group(std::size_t cursor) {
  if (group_depth_++ > 0) return;
  drop_redo();
  steps_.push_back({{}, cursor, cursor});
  done_ = steps_.size();
  joinable_ = false;
}

void EditHistory::close_group(std::size_t cursor) {
  if (group_depth_ == 0 || --group_depth_ > 0) return;
  // A group without changes is taken out again, so that undo does not spend a call on a step that
  // alters nothing.
  if (steps_.back().changes.empty()) {
    steps_.pop_back();
    done_ = steps_.size();
  } else {
    steps_.back().cursor_after = cursor;
  }
  joinable_ = false;
}

const EditStep* EditHistory::undo() {
  joinable_ = false;
  if (done_ == 0) return nullptr;
  return &steps_[--done_];
}

const EditStep* EditHistory::redo() {
  joinable_ = false;
  if (done_ >= steps_.size()) return nullptr;
  return &steps_[done_++];
}

}  // namespace quill
