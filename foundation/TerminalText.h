#pragma once
// Text from the network (device names, reply headers and bodies) made safe
// to show: a device name must not move the cursor, clear the screen, set
// the window title, forge a line of output or turn the text around.
#include <cstddef>
#include <string>

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(const std::string& text);

// For a terminal: control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are shown as \xNN or \u00NN, the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) as \uNNNN, and
// a backslash as \\.
std::string TerminalSafe(const std::string& text);
std::string TerminalSafe16(const std::u16string& text);

// TerminalSafe for a block of lines: each line is escaped, the line feeds
// between them stay (a CR before one is dropped).
std::string TerminalSafeLines(const std::string& text);

// JSON text as a JSON writer emits it, with DEL, the C1 controls and the
// bidirectional controls (which the writer leaves raw) as \u escapes; a
// terminal that shows the document then sees no control sequence.
std::string JsonControlsEscaped(const std::string& json);

// The columns a terminal gives the UTF-8 text: East Asian Wide and
// Fullwidth characters take 2, combining marks and other zero-width
// characters 0, control characters 0, everything else 1 (also each byte that
// is not UTF-8).
std::size_t DisplayWidth(const std::string& text);

// The text followed by spaces up to `width` columns (DisplayWidth), then
// `gap` more; a text as wide or wider gets the gap alone.
std::string PadToDisplayWidth(const std::string& text, std::size_t width, std::size_t gap = 0);
