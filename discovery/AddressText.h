#pragma once
// Checks of address texts that people type.
#include <string>

// True for exactly four decimal octets 0-255 joined by dots, nothing else:
// no signs, spaces, hex or octal forms, and no leading zeros (inet_aton
// would read 010 as 8, so such a text could name another device than the
// one it seems to).
bool IsDottedIPv4(const std::string& text);

// The device page's check of a typed address: the text converts to the ANSI
// code page and the classic dotted-address parser reads it as an address
// other than 255.255.255.255 (which it cannot tell from a failure).
bool IsValidIPv4Text(const std::u16string& text);
