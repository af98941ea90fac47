#include "platform/Memory.h"

#include <cstdlib>

void* PlatformAllocZeroed(std::size_t size)
{
    // A zero-byte request still yields a distinct block, as a fixed global
    // allocation does.
    return std::calloc(size ? size : 1, 1);
}

void PlatformFree(void* block)
{
    std::free(block);
}
