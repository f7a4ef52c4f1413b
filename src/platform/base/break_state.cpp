/*
 * Keeps a pending-break flag and a checking switch as two independent atomics, so a signal handler
 * can set the flag while ordinary code polls and clears it.
 */
#include "platform/base/break_state.hpp"

#include <atomic>

namespace quill::break_state {

namespace {
std::atomic<bool> pending{false};
std::atomic<bool> checking_on{true};
}  // namespace

void note_break() { pending.store(true); }
bool break_pending() { return pending.load(); }
void clear_break() { pending.store(false); }
void set_checking(bool on) { checking_on.store(on); }
bool checking() { return checking_on.load(); }

}  // namespace quill::break_state
