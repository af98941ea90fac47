/*
 * Reads CSV text into rows in one CsvReader pass, and writes rows back with CsvQuote and CsvLine.
 * The reader takes each character in turn, handing it to Quoted or Unquoted by state; fields end
 * at commas, rows at line ends and at the end of text, and each finished field is checked for
 * UTF-8. The first problem stops reading with a line-numbered message and leaves the rows read so
 * far in the document.
 */
#include "jobs/Csv.h"

#include <cstdint>

namespace {

std::string LineError(std::size_t line, const char* what)
{
    return "line " + std::to_string(line) + ": " + what;
}

constexpr const char* kNotUtf8 = "text is not valid UTF-8";

// The reading state of one document: each step takes the character at `i`
// and gives back what is wrong with it, or nullptr.
class CsvReader {
public:
    CsvReader(const std::string& text, CsvDocument& document) : m_text(text), m_document(document) {}

    bool Read(std::string& error)
    {
        // Quoted and Unquoted take i by reference and may step past a second character (a doubled
        // quote, the LF of CRLF); the loop's own ++i then moves on.
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            // A NUL would cut a PIN short wherever the text goes on as a C string.
            const char* what = m_text[i] == '\0' ? "NUL byte in the text" : m_inQuotes ? Quoted(i) : Unquoted(i);
            if (what) {
                error = LineError(m_line, what);
                return false;
            }
        }
        if (m_inQuotes) {
            // m_rowLine is the line where the unfinished row began, not the line of the opening
            // quote.
            error = LineError(m_rowLine, "quoted field is not closed");
            return false;
        }
        if (!EndRow()) {
            error = LineError(m_line, kNotUtf8);
            return false;
        }
        return true;
    }

private:
    bool Next(std::size_t i, char c) const { return i + 1 < m_text.size() && m_text[i + 1] == c; }

    const char* Quoted(std::size_t& i)
    {
        const char c = m_text[i];
        if (c == '"') {
            if (Next(i, '"')) {
                m_field += '"';
                ++i;
            } else {
                m_inQuotes = false;
                m_afterClosingQuote = true;
            }
        } else {
            // A line feed inside quotes belongs to the field but still advances the line count
            // used in messages; a CR there is kept as is.
            if (c == '\n')
                ++m_line;
            m_field += c;
        }
        return nullptr;
    }

    const char* Unquoted(std::size_t& i)
    {
        const char c = m_text[i];
        if (c == ',') {
            if (!EndField())
                return kNotUtf8;
            m_rowHasContent = true;
        } else if (c == '\n' || c == '\r') {
            // A lone CR is refused; for CRLF, i steps onto the LF so it is not read again.
            if (c == '\r' && !Next(i, '\n'))
                return "carriage return without a line feed";
            if (c == '\r')
                ++i;
            if (!EndRow())
                return kNotUtf8;
            ++m_line;
            m_rowLine = m_line;
        } else if (c == '"') {
            // A quote opens a field only as its first character; a quote right after a closing
            // quote is refused too.
            if (m_afterClosingQuote || !m_field.empty())
                return "quote inside a field that does not begin with one";
            m_inQuotes = true;
            m_rowHasContent = true;
        } else {
            if (m_afterClosingQuote)
                return "text after the closing quote of a field";
            m_field += c;
            m_rowHasContent = true;
        }
        return nullptr;
    }

    bool EndField()
    {
        if (!IsValidUtf8(m_field))
            return false;
        m_row.push_back(m_field);
        m_field.clear();
        m_afterClosingQuote = false;
        return true;
    }

    bool EndRow()
    {
        if (!EndField())
            return false;
        // A line with nothing on it is not a row.
        if (m_rowHasContent || m_row.size() > 1) {
            // Example: an empty line gives the row [""] with no content and is skipped; "," gives
            // ["",""] and is kept; a line holding only "" is kept because its quote set
            // m_rowHasContent.
            m_document.rows.push_back(m_row);
            m_document.lines.push_back(m_rowLine);
        }
        m_row.clear();
        m_rowHasContent = false;
        return true;
    }

    const std::string& m_text;
    CsvDocument& m_document;
    std::size_t m_line = 1;
    std::size_t m_rowLine = 1;
    CsvRow m_row;
    std::string m_field;
    bool m_inQuotes = false;
    bool m_afterClosingQuote = false;
    bool m_rowHasContent = false;
};

}  // namespace

bool ParseCsv(const std::string& input, CsvDocument& document, std::string& error)
{
    document.rows.clear();
    document.lines.clear();
    std::string text = input;
    // The mark is removed before reading so that it never becomes part of the first field.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return CsvReader(text, document).Read(error);
}

std::string CsvQuote(const std::string& field)
{
    // Only spaces at the ends force quoting, not tabs; a"b becomes "a""b" with the inner quote
    // doubled.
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
