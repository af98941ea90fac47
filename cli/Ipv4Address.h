#pragma once
#include <string>

// True for exactly four decimal octets 0-255 joined by dots, nothing else:
// no signs, spaces, hex or octal forms, and no leading zeros (inet_aton
// would read 010 as 8, so such a text could name another device than the
// one it seems to).
bool IsDottedIPv4(const std::string& text);
