#pragma once
// Device texts that carry their own character-set number.
#include <cstdint>
#include <string>

#include "discovery/ReplyParam.h"

// The code page for an OSTRA character-set number; 0 (the ANSI code page)
// for numbers that are not known.
unsigned CodeSetToCodePage(uint16_t codeSet);

// The text as UTF-16, up to its first zero; empty when the value has no
// text or the code page cannot be used.
std::u16string DecodeCodeSetText(const String8CodeSetValue& value);
