#pragma once
// The one check of every subcommand for how its progress shows on standard
// error: redrawn in place only where that cannot cut into anything (the
// progress and the results both go to terminals that understand cursor
// control), plain lines everywhere else, and no line wider than the
// terminal. No colour, whatever the terminal.
#include <cstdio>
#include <string>

enum class ProgressStyle {
    Off,    // quiet: nothing but notices and results
    Plain,  // a plain line now and then
    Live,   // redrawn in place
};

// True when fd is a character device that is a terminal (not a pipe, FIFO,
// socket or file).
bool IsTerminalFd(int fd);
// Whether TERM names a terminal with cursor control: set, not empty, and
// neither "dumb" nor "unknown".
bool TermHasCursorControl(const char* term);
// Live when stream and resultStream (null: not looked at) are terminals and
// $TERM has cursor control; Plain otherwise; Off when quiet.
ProgressStyle ProgressStyleFor(std::FILE* stream, std::FILE* resultStream, bool quiet = false);
// The size of the terminal behind stream; 0 when it has none.
void TerminalSize(std::FILE* stream, int& rows, int& columns);
// line cut to fit a terminal of columns columns without reaching its last
// column (where a terminal would wrap); columns 0 or 1: no limit.
std::string FitToWidth(const std::string& line, int columns);
