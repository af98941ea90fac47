/*
 * Wraps the platform's zeroed allocation and its free. When DEBUG_MODE_MEMORY is set in
 * DebugSettings.debugMode, each call first logs its comment and the block address, and allocation
 * also logs the size. IsSupportedWindowsVersion always returns true.
 */
#include "foundation/Memory.h"

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/Memory.h"

void* AllocMemWithComment(const char16_t* comment, std::size_t size)
{
    void* block = PlatformAllocZeroed(size);
    if (DebugSettings.debugMode & DEBUG_MODE_MEMORY)
        WriteLog(u"AllocMemWithComment: (%s) size: %d address: 0x%p\n", comment, size, static_cast<const void*>(block));
    return block;
}

void FreeMemWithComment(const char16_t* comment, void* block)
{
    if (DebugSettings.debugMode & DEBUG_MODE_MEMORY)
        WriteLog(u"FreeMemWithComment: (%s) address: 0x%p\n", comment, static_cast<const void*>(block));
    PlatformFree(block);
}

// Every version of this platform is supported.
bool IsSupportedWindowsVersion()
{
    return true;
}
