#pragma once
// The verification's threads run below the window's priority.

// Lowers the calling thread's scheduling priority, so that when the processor is short the
// window's thread (and the display's) goes first and stays responsive; the thread still has
// every processor that nothing else wants. Threads it starts afterwards inherit the lower
// priority where the system passes it on (Linux).
void lower_current_thread_priority();
