#pragma once
#include <cstddef>

// Zero-filled fixed blocks whose allocation and release are traced in the
// log (debug mode bit 4) with a comment naming the owner.
void* AllocMemWithComment(const char16_t* comment, std::size_t size);
void FreeMemWithComment(const char16_t* comment, void* block);

bool IsSupportedWindowsVersion();
