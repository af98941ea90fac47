#pragma once
// Checks of address texts that people type.
#include <string>

// The device page's check of a typed address: the text converts to the ANSI
// code page and the classic dotted-address parser reads it as an address
// other than 255.255.255.255 (which it cannot tell from a failure).
bool IsValidIPv4Text(const std::u16string& text);
