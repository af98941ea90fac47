#pragma once
// RFC 4180 comma-separated values: reading (UTF-8 with or without a byte
// order mark, LF or CRLF line ends) and writing (CRLF, quoted as needed).
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/TerminalText.h"

using CsvRow = std::vector<std::string>;

struct CsvDocument {
    std::vector<CsvRow> rows;
    // The line on which each row starts (1-based), for error messages.
    std::vector<std::size_t> lines;
};

// Parses text into rows of fields. Blank lines are skipped. On a malformed
// document (an unterminated quoted field, a quote inside an unquoted field,
// text after a closing quote, a NUL byte, bytes that are not UTF-8) returns false with
// error naming the line; error never repeats field contents, since the
// files read this way hold PINs.
bool ParseCsv(const std::string& text, CsvDocument& document, std::string& error);

// One field as written: quoted when it holds a comma, a quote, CR or LF, or
// begins or ends with a space.
std::string CsvQuote(const std::string& field);
// The fields joined by commas and ended by CRLF.
std::string CsvLine(const CsvRow& fields);
