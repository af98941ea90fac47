#pragma once
#include <string>

// Reads a whole regular file (at most maxBytes) into text. On failure
// returns false with a message that names the path and the reason.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error,
                  std::size_t maxBytes = 16u * 1024u * 1024u);
// Writes text to path, replacing it. False with a message on failure.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);
