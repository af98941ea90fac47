#pragma once
// Reading a small input file of the command line (credentials, targets):
// a regular file, a FIFO or process substitution (<(...)), or standard input
// for "-".
#include <cstddef>
#include <string>

struct InputFileInfo {
    bool othersCanRead = false;  // a regular file that group or others may read
};

// Reads the whole input (at most maxBytes). False with a message that names
// the path and the reason.
bool ReadInputFile(const std::string& path, std::string& text, std::string& error, InputFileInfo* info = nullptr,
                   std::size_t maxBytes = 1024u * 1024u);

// Reads one line from the controlling terminal with echo off, after showing
// prompt on it. False when there is no terminal.
bool AskSecretOnTerminal(const std::string& prompt, std::string& answer, std::string& error);
