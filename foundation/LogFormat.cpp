// The log's own printf: wide format, typed arguments, no undefined behaviour
// on a mismatch (the message fails instead).
#include "foundation/LogFormat.h"

#include <climits>

namespace {

// Beyond this a message is dropped anyway, so wider fields are refused early.
constexpr unsigned MAX_FIELD = 65536;

// Holds one conversion's flags, width, precision and "ll" marker. ParseField fills it, and the
// formatters read it; plus and space affect only %d/%i, and alternate affects only hex.
struct FieldFormat {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    unsigned width = 0;
    // -1 means no '.' was given; a '.' sets 0 or more.
    int precision = -1;
    bool longLong = false;
};

void EmitField(std::u16string& out, const FieldFormat& field, std::u16string_view sign, std::u16string_view digits,
               bool numeric)
{
    const std::size_t length = sign.size() + digits.size();
    // For example, width 5 with sign "-" and digits "42" gives length 3 and padding 2.
    const std::size_t padding = field.width > length ? field.width - length : 0;
    // Left alignment wins over '0'. Zero fill goes between sign and digits (%05d of -42 gives
    // "-0042"), and only numeric fields get it; %s and %c pad with spaces.
    if (field.left) {
        out.append(sign);
        out.append(digits);
        out.append(padding, u' ');
    } else if (field.zero && numeric) {
        out.append(sign);
        out.append(padding, u'0');
        out.append(digits);
    } else {
        out.append(padding, u' ');
        out.append(sign);
        out.append(digits);
    }
}

// Collects digits least significant first and then reverses them. A value of 0 yields no digits,
// so the minimum (1 without precision) supplies the lone "0"; 255 in base 16 gives "ff".
std::u16string Digits(unsigned long long value, unsigned base, bool upper, int precision)
{
    const char16_t* set = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    std::u16string reversed;
    for (; value != 0; value /= base)
        reversed.push_back(set[value % base]);
    // A precision pads with leading zeros: %.3d of 7 gives "007".
    const std::size_t minimum = precision < 0 ? 1 : static_cast<std::size_t>(precision);
    if (reversed.size() < minimum)
        reversed.append(minimum - reversed.size(), u'0');
    return std::u16string(reversed.rbegin(), reversed.rend());
}

bool IsInteger(const LogArg& arg)
{
    return arg.kind() == LogArg::Kind::Signed || arg.kind() == LogArg::Kind::Unsigned;
}

// Unsigned view of an integer argument: a negative value reads as its 32-bit
// pattern unless the conversion asked for a 64-bit one (%llx).
unsigned long long AsUnsigned(const LogArg& arg, bool longLong)
{
    if (arg.kind() == LogArg::Kind::Unsigned || arg.kind() == LogArg::Kind::Pointer)
        return arg.u();
    const long long value = arg.i();
    // Example: -1 without "ll" gives 0xFFFFFFFF, so %x prints "ffffffff", while %llx prints
    // sixteen f's. A value below INT_MIN keeps its 64-bit pattern.
    if (value < 0 && !longLong && value >= INT_MIN)
        return static_cast<unsigned int>(static_cast<int>(value));
    return static_cast<unsigned long long>(value);
}

// Reads flags, width, precision and length modifier of one conversion,
// leaving `i` on the conversion letter. False when a number is too large.
bool ParseField(std::u16string_view format, std::size_t& i, FieldFormat& field)
{
    // Flags may come in any order and may repeat.
    const std::size_t n = format.size();
    for (; i < n; ++i) {
        const char16_t f = format[i];
        if (f == u'-')
            field.left = true;
        else if (f == u'0')
            field.zero = true;
        else if (f == u'+')
            field.plus = true;
        else if (f == u' ')
            field.space = true;
        else if (f == u'#')
            field.alternate = true;
        else
            break;
    }
    for (; i < n && format[i] >= u'0' && format[i] <= u'9'; ++i) {
        field.width = field.width * 10 + (format[i] - u'0');
        // Checking after each digit keeps width at most 65536, so it cannot wrap; "%70000d" fails
        // on its fifth digit.
        if (field.width > MAX_FIELD)
            return false;
    }
    if (i < n && format[i] == u'.') {
        ++i;
        // A '.' with no digits means precision 0, as in printf.
        field.precision = 0;
        for (; i < n && format[i] >= u'0' && format[i] <= u'9'; ++i) {
            field.precision = field.precision * 10 + (format[i] - u'0');
            if (field.precision > static_cast<int>(MAX_FIELD))
                return false;
        }
    }
    // Length modifiers: only "ll" changes anything (64-bit view of a
    // negative number); the others are accepted as printf spells them.
    if (i + 1 < n && format[i] == u'l' && format[i + 1] == u'l') {
        field.longLong = true;
        i += 2;
    } else if (i + 1 < n && format[i] == u'h' && format[i + 1] == u'h') {
        i += 2;
    } else if (i < n &&
               (format[i] == u'l' || format[i] == u'h' || format[i] == u'z' || format[i] == u'j' ||
                format[i] == u't')) {
        // A single-letter modifier is skipped, so "%lx" behaves as %x.
        ++i;
    }
    return true;
}

// %d and %i (signed), %u, %x and %X.
bool FormatInteger(std::u16string& out, FieldFormat field, const LogArg& arg, char16_t conversion)
{
    if (!IsInteger(arg))
        return false;
    const bool isSigned = conversion == u'd' || conversion == u'i';
    // Only %d/%i with a Signed argument can be negative; an Unsigned argument under %d prints its
    // plain value.
    const bool negative = isSigned && arg.kind() == LogArg::Kind::Signed && arg.i() < 0;
    unsigned long long value = AsUnsigned(arg, field.longLong);
    if (isSigned)  // the magnitude
        value = negative ? 0ull - static_cast<unsigned long long>(arg.i()) : AsUnsigned(arg, true);
    const unsigned base = isSigned || conversion == u'u' ? 10 : 16;
    const bool upper = conversion == u'X';
    // As in printf, precision 0 with value 0 prints no digits, so %.0d of 0 leaves only padding.
    const std::u16string digits =
        (field.precision == 0 && value == 0) ? std::u16string() : Digits(value, base, upper, field.precision);
    // A negative value gets '-'; %d/%i may instead take '+' or ' ' from the flags; "0x"/"0X"
    // appears only for %#x/%#X with a nonzero value.
    const std::u16string prefix = negative ? u"-"
        : isSigned                         ? (field.plus ? u"+" : field.space ? u" " : u"")
        : field.alternate && base == 16 && value != 0 ? (upper ? u"0X" : u"0x")
                                                       : u"";
    // A precision turns off zero padding, so %08.3d of 5 gives "     005".
    if (field.precision >= 0)
        field.zero = false;
    EmitField(out, field, prefix, digits, true);
    return true;
}

bool FormatArgument(std::u16string& out, const FieldFormat& field, const LogArg& arg, char16_t conversion)
{
    switch (conversion) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X': return FormatInteger(out, field, arg, conversion);
    case u'p': {
        // %p accepts Pointer or Unsigned, never Signed, and always prints 16 upper-case digits, so
        // 0x1F gives "000000000000001F".
        if (arg.kind() != LogArg::Kind::Pointer && arg.kind() != LogArg::Kind::Unsigned)
            return false;
        EmitField(out, field, u"", Digits(arg.u(), 16, true, 16), true);
        return true;
    }
    case u'c': {
        if (!IsInteger(arg))
            return false;
        const unsigned long long value = AsUnsigned(arg, true);
        // Only values that fit one UTF-16 unit are accepted; a negative Signed argument reads as a
        // 64-bit pattern here and so fails too.
        if (value > 0xFFFF)
            return false;
        const char16_t ch = static_cast<char16_t>(value);
        EmitField(out, field, u"", std::u16string_view(&ch, 1), false);
        return true;
    }
    case u's': {
        if (arg.kind() != LogArg::Kind::WideString)
            return false;
        // A null const char16_t* argument prints "(null)" instead of failing.
        std::u16string_view text = arg.isNullString() ? std::u16string_view(u"(null)") : arg.str();
        if (field.precision >= 0 && text.size() > static_cast<std::size_t>(field.precision))
            text = text.substr(0, static_cast<std::size_t>(field.precision));
        EmitField(out, field, u"", text, false);
        return true;
    }
    default: return false;
    }
}

}  // namespace

// Walks the format once and takes arguments in order. Arguments left over at the end are not an
// error; only a shortfall is.
bool FormatLogMessage(std::u16string_view format, std::initializer_list<LogArg> args, std::u16string& out)
{
    out.clear();
    auto next = args.begin();
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = format[i++];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        // A lone '%' at the end of the format fails the message.
        if (i >= n)
            return false;
        if (format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        FieldFormat field;
        if (!ParseField(format, i, field))
            return false;
        // Fails when the format ends after flags or width, or names more conversions than there
        // are arguments.
        if (i >= n || next == args.end())
            return false;
        const char16_t conversion = format[i++];
        // An unknown conversion letter or an argument of the wrong kind fails the whole message,
        // and out keeps the partial text.
        if (!FormatArgument(out, field, *next++, conversion))
            return false;
    }
    return true;
}
