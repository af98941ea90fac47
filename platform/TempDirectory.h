#pragma once
#include <string>

// The user's temporary directory, always ending in '/': $TMPDIR when it is
// set and absolute, otherwise /tmp.
std::u16string GetTempDirectory();
