#include "jobs/Csv.h"

#include <cstdint>

namespace {

std::string LineError(std::size_t line, const char* what)
{
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool ParseCsv(const std::string& input, CsvDocument& document, std::string& error)
{
    document.rows.clear();
    document.lines.clear();
    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    std::size_t line = 1;
    std::size_t rowLine = 1;
    CsvRow row;
    std::string field;
    bool inQuotes = false;
    bool afterClosingQuote = false;
    bool rowHasContent = false;

    auto endField = [&]() {
        if (!IsValidUtf8(field))
            return false;
        row.push_back(field);
        field.clear();
        afterClosingQuote = false;
        return true;
    };
    auto endRow = [&]() {
        if (!endField())
            return false;
        // A line with nothing on it is not a row.
        if (rowHasContent || row.size() > 1) {
            document.rows.push_back(row);
            document.lines.push_back(rowLine);
        }
        row.clear();
        rowHasContent = false;
        return true;
    };

    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        // A NUL would cut a PIN short wherever the text goes on as a C string.
        if (c == '\0') {
            error = LineError(line, "NUL byte in the text");
            return false;
        }
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                    afterClosingQuote = true;
                }
            } else {
                if (c == '\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            if (!endField()) {
                error = LineError(line, "text is not valid UTF-8");
                return false;
            }
            rowHasContent = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && !(i + 1 < n && text[i + 1] == '\n')) {
                error = LineError(line, "carriage return without a line feed");
                return false;
            }
            if (c == '\r')
                ++i;
            if (!endRow()) {
                error = LineError(line, "text is not valid UTF-8");
                return false;
            }
            ++line;
            rowLine = line;
        } else if (c == '"') {
            if (afterClosingQuote || !field.empty()) {
                error = LineError(line, "quote inside a field that does not begin with one");
                return false;
            }
            inQuotes = true;
            rowHasContent = true;
        } else {
            if (afterClosingQuote) {
                error = LineError(line, "text after the closing quote of a field");
                return false;
            }
            field += c;
            rowHasContent = true;
        }
    }
    if (inQuotes) {
        error = LineError(rowLine, "quoted field is not closed");
        return false;
    }
    if (!endRow()) {
        error = LineError(line, "text is not valid UTF-8");
        return false;
    }
    return true;
}

std::string CsvQuote(const std::string& field)
{
    bool needs = field.find_first_of(",\"\r\n") != std::string::npos;
    if (!field.empty() && (field.front() == ' ' || field.back() == ' '))
        needs = true;
    if (!needs)
        return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvLine(const CsvRow& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += CsvQuote(fields[i]);
    }
    out += "\r\n";
    return out;
}
