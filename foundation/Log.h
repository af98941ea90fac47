#pragma once
// The diagnostic log: printf-style, wide formats, wide string arguments.
//
// Conversions: %s (wide string: std::u16string or const char16_t*), %d
// (signed 32-bit), %u, %lx / %x / %X (hex), %p (address, 16 upper-case hex
// digits), %c, %%, with optional flags '0' and '-' and a width, as in
// "%04d". An argument of the wrong kind fails the format; the message is then
// dropped and the call returns 0.
#include <initializer_list>

#include "foundation/LogFormat.h"

int WriteLogV(const char16_t* format, std::initializer_list<LogArg> args);
int WriteLogAV(const char* format, std::initializer_list<LogArg> args);

// Returns 1 when the message could be formatted, 0 otherwise. Never changes
// errno.
template <class... A>
int WriteLog(const char16_t* format, const A&... args)
{
    return WriteLogV(format, {LogArg(args)...});
}
// The format is 8-bit (converted from the ANSI code page); arguments are as
// for WriteLog, so string arguments are still wide.
template <class... A>
int WriteLogA(const char* format, const A&... args)
{
    return WriteLogAV(format, {LogArg(args)...});
}

// True when a message would be written anywhere (debugger channel or log
// file): callers skip costly preparation of a line that goes nowhere.
bool IsLogOutputOn();

// Logs the system text of the last error as "%s \n"; restores and returns it.
int LogLastErrorText();

// Tests: forget the log write offset, the lock state and whether a refused
// log file was reported, between cases.
void ResetLogStateForTesting();
