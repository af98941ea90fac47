#pragma once
#include <string>

// Debugger channel of the log: the text goes to standard error as UTF-8,
// unchanged (no prefix, no line-end treatment).
void OutputDebugText(const std::u16string& text);
