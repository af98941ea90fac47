#pragma once
#include <cstddef>

// Fixed, zero-filled memory blocks (GlobalAlloc/GlobalFree stand-ins).
void* PlatformAllocZeroed(std::size_t size);
void PlatformFree(void* block);
