// SPDX-License-Identifier: Apache-2.0
#include "platform/memory.hpp"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define WS_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define WS_SANITIZED_ALLOCATOR 1
#endif
#endif
#if !defined(WS_SANITIZED_ALLOCATOR) && defined(__SANITIZE_THREAD__)
#define WS_SANITIZED_ALLOCATOR 1
#endif

namespace platform {

void release_free_memory() {
#ifndef WS_SANITIZED_ALLOCATOR
    malloc_trim(0);
#endif
}

}  // namespace platform
