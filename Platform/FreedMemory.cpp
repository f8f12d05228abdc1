#include "Platform/FreedMemory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tw::platform {

void releaseFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace tw::platform
