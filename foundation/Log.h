#pragma once
// The diagnostic log: printf-style, wide formats, wide string arguments.
//
// Conversions: %s (wide string: std::u16string or const char16_t*), %d
// (signed 32-bit), %u, %lx / %x / %X (hex), %p (address, 16 upper-case hex
// digits), %c, %%, with optional flags '0' and '-' and a width, as in
// "%04d". An argument of the wrong kind fails the format; the message is then
// dropped and the call returns 0.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class LogArg {
public:
    enum class Kind { WideString, Signed, Unsigned, Pointer };
    LogArg(const std::u16string& s) : m_kind(Kind::WideString), m_str(s.data()), m_len(s.size()) {}
    LogArg(std::u16string_view s) : m_kind(Kind::WideString), m_str(s.data()), m_len(s.size()) {}
    LogArg(const char16_t* s) : m_kind(Kind::WideString), m_str(s), m_len(s ? std::char_traits<char16_t>::length(s) : 0) {}
    LogArg(int v) : m_kind(Kind::Signed), m_i(v) {}
    LogArg(long v) : m_kind(Kind::Signed), m_i(v) {}
    LogArg(long long v) : m_kind(Kind::Signed), m_i(v) {}
    LogArg(unsigned v) : m_kind(Kind::Unsigned), m_u(v) {}
    LogArg(unsigned long v) : m_kind(Kind::Unsigned), m_u(v) {}
    LogArg(unsigned long long v) : m_kind(Kind::Unsigned), m_u(v) {}
    LogArg(const void* p) : m_kind(Kind::Pointer), m_u(reinterpret_cast<uintptr_t>(p)) {}
    // Narrow strings are never log arguments: convert them first.
    LogArg(const char*) = delete;
    LogArg(const std::string&) = delete;

    Kind kind() const { return m_kind; }
    std::u16string_view str() const { return m_str ? std::u16string_view(m_str, m_len) : std::u16string_view(); }
    bool isNullString() const { return m_kind == Kind::WideString && m_str == nullptr; }
    long long i() const { return m_i; }
    unsigned long long u() const { return m_u; }

private:
    Kind m_kind;
    const char16_t* m_str = nullptr;
    std::size_t m_len = 0;
    long long m_i = 0;
    unsigned long long m_u = 0;
};

// Formats into out; false when the format is malformed or an argument does
// not fit its conversion.
bool FormatLogMessage(std::u16string_view format, std::initializer_list<LogArg> args, std::u16string& out);

int WriteLogV(const char16_t* format, std::initializer_list<LogArg> args);
int WriteLogAV(const char* format, std::initializer_list<LogArg> args);

// Returns 1 when the message could be formatted, 0 otherwise. Never changes
// errno.
template <class... A>
int WriteLog(const char16_t* format, const A&... args) { return WriteLogV(format, {LogArg(args)...}); }
// The format is 8-bit (converted from the ANSI code page); arguments are as
// for WriteLog, so string arguments are still wide.
template <class... A>
int WriteLogA(const char* format, const A&... args) { return WriteLogAV(format, {LogArg(args)...}); }

// True when a message would be written anywhere (debugger channel or log
// file): callers skip costly preparation of a line that goes nowhere.
bool IsLogOutputOn();

// Logs the system text of the last error as "%s \n"; restores and returns it.
int LogLastErrorText();

// Tests: forget the log write offset and lock state between cases.
void ResetLogStateForTesting();
