// Undo and redo without limit. A step is one or more changes undone
// together: a run of typed characters up to a word's end, a run of
// Backspaces or of Deletes, a paste, a replace-all, a block insert.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quill {

// One change: at pos, `removed` gave way to `inserted`.
struct TextChange {
  std::size_t pos = 0;
  std::string removed;
  std::string inserted;
};

struct EditStep {
  std::vector<TextChange> changes;  // in the order they were made
  std::size_t cursor_before = 0;
  std::size_t cursor_after = 0;
};

// How a change may join the step before it.
enum class ChangeKind { typing, erase_back, erase_forward, other };

class EditHistory {
 public:
  // Records a change made with the cursor moving from before to after.
  void record(TextChange change, ChangeKind kind, std::size_t before, std::size_t after);
  // Changes recorded between open_group and close_group form one step.
  void open_group(std::size_t cursor);
  void close_group(std::size_t cursor);
  // The next change starts a step of its own.
  void seal() { joinable_ = false; }

  // The step to take back (or do again), or nullptr when there is none.
  const EditStep* undo();
  const EditStep* redo();

  // Whether the steps in effect are those of the text last stored: at first
  // the text the editor was given, after mark_saved the text at that moment.
  // Undo and redo can come back to it; a change made after undoing past it
  // leaves it behind for good.
  bool at_saved() const { return saved_ == done_; }
  void mark_saved() {
    saved_ = done_;
    seal();  // what is typed next is a step of its own, undone back to here
  }
  bool can_redo() const { return done_ < steps_.size(); }
  // Whether the counts point into the steps (for invariant checks).
  bool consistent() const {
    return done_ <= steps_.size() && (!saved_ || *saved_ <= steps_.size()) && group_depth_ >= 0;
  }

 private:
  bool join(const TextChange& change, ChangeKind kind, std::size_t after);
  // Drops the steps that could be redone.
  void drop_redo();

  std::vector<EditStep> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) are in effect
  std::optional<std::size_t> saved_ = 0;  // done_ when the stored text was in effect
  int group_depth_ = 0;
  bool joinable_ = false;
  ChangeKind last_kind_ = ChangeKind::other;
};

}  // namespace quill
