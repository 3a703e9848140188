// SPDX-License-Identifier: Apache-2.0
#pragma once
// Handing freed memory back to the system.

namespace platform {

// Returns the heaps' free pages to the system. Does nothing in a sanitized build, whose
// allocator is not glibc's and would only be walked under the workers' feet.
void release_free_memory();

}  // namespace platform
