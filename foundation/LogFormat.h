#pragma once
// The log's printf-style formatter and its type-safe arguments.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class LogArg {
public:
    enum class Kind { WideString, Signed, Unsigned, Pointer };
    LogArg(const std::u16string& s) : m_kind(Kind::WideString), m_str(s.data()), m_len(s.size()) {}
    LogArg(std::u16string_view s) : m_kind(Kind::WideString), m_str(s.data()), m_len(s.size()) {}
    LogArg(const char16_t* s) : m_kind(Kind::WideString), m_str(s), m_len(s ? std::char_traits<char16_t>::length(s) : 0)
    {
    }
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
