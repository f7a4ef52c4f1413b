// What the program gives back before it waits for the user.
//
// A wait for a key, for a program the user runs from here (the DOS shell),
// or for the terminal to come back after a stop may last any time. Whatever
// is held across it (a store's read lock, above all) would keep others
// waiting as long: the layers that hold such things register a release
// here, and the places that wait run every release first. Releases run on
// the program's own thread, in the order they were added, and must not
// throw; one that has nothing to give back costs a test of a flag.
#pragma once

#include <functional>

namespace quill {

// Adds a release; the number given back takes it away again.
int add_input_wait_release(std::function<void()> release);
void remove_input_wait_release(int id);

// Runs every release: called just before a wait for input.
void before_waiting_for_input() noexcept;

}  // namespace quill
