/*
 * Keeps a process-wide list of callbacks, run in order before each wait; there is no lock, so it
 * belongs to one thread.
 */
#include "platform/base/input_wait.hpp"

#include <utility>
#include <vector>

namespace quill {

namespace {

struct Release {
  int id = 0;
  std::function<void()> run;
};

std::vector<Release>& releases() {
  static std::vector<Release> all;
  return all;
}

// Counted up before use, so the first id is 1.
int last_id = 0;

}  // namespace

int add_input_wait_release(std::function<void()> release) {
  releases().push_back(Release{++last_id, std::move(release)});
  return last_id;
}

void remove_input_wait_release(int id) {
  auto& all = releases();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->id == id) {
      all.erase(it);
      return;
    }
  }
}

void before_waiting_for_input() noexcept {
  // A release must not add or remove entries: that would invalidate this loop's iterators.
  for (const auto& release : releases()) {
    try {
      release.run();
    } catch (...) {
      // Nothing given back is still nothing lost: the next wait tries again.
    }
  }
}

}  // namespace quill
