#pragma once
// A few long-lived threads that take on part of a verification. Starting a thread for each
// verification costs more than hashing a small document on it saves; a thread kept waiting
// between verifications does not.

#include <functional>

namespace verification {

// Runs `job`, which must not throw, on a waiting helper thread, starting one when none
// waits and fewer than a handful exist. False when neither is possible: the caller then
// does the work itself. The threads live as long as the process, one job at a time each.
bool run_on_helper_thread(std::function<void()> job);

}  // namespace verification
