#pragma once

namespace tw::platform {

// Hands the memory the allocator keeps free back to the system. The C library keeps freed
// blocks in each thread's arena for reuse, so a burst of large buffers leaves the process large
// long after they are gone. It walks every arena: call it after rare, large work only.
void releaseFreedMemory();

}  // namespace tw::platform
