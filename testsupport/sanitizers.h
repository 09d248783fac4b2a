#pragma once

// Sanitizer runtimes reserve terabytes of address space and end the process on a failed
// allocation instead of throwing, so a real shortage of memory can only be staged without them.
// WERYFIKATOR_SANITIZED is defined when this translation unit is built with one of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WERYFIKATOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define WERYFIKATOR_SANITIZED 1
#endif
#endif
