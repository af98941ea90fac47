#include "protocol/CommandDocument.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <sstream>
#include <string_view>

#include <json/reader.h>
#include <json/writer.h>

Json::Value MakeCommandRequest(const char* commandName, Json::Value params)
{
    Json::Value name(Json::objectValue);
    name["commandName"] = commandName;
    Json::Value param(Json::objectValue);
    param["commandParam"] = std::move(params);
    Json::Value request(Json::objectValue);
    request["command"].append(std::move(name));
    request["command"].append(std::move(param));
    return request;
}

std::string WriteCompactJson(const Json::Value& document)
{
    // FastWriter gives exactly the wire form (compact, sorted members, one
    // trailing line feed); newer library versions mark it deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
    return writer.write(document);
#pragma GCC diagnostic pop
}

bool ParseJsonText(const std::string& text, Json::Value& document)
{
    // Building a reader from its settings costs more than reading a reply;
    // each thread keeps one (a reader starts afresh with every parse).
    thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &document, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

const Json::Value* ReplyParamObject(const Json::Value& reply)
{
    if (!reply.isObject())
        return nullptr;
    const Json::Value* outer = reply.find("reply", "reply" + 5);
    if (!outer || !outer->isArray() || outer->size() < 2)
        return nullptr;
    const Json::Value& second = (*outer)[1];
    if (!second.isObject())
        return nullptr;
    const Json::Value* params = second.find("replyParam", "replyParam" + 10);
    if (!params || !params->isArray() || params->size() < 1)
        return nullptr;
    const Json::Value& first = (*params)[0];
    return first.isObject() ? &first : nullptr;
}

namespace {

const Json::Value* Member(const Json::Value* object, const char* key)
{
    if (!object || !object->isObject())
        return nullptr;
    const Json::Value* value = object->find(key, key + std::char_traits<char>::length(key));
    if (!value || value->isNull())
        return nullptr;
    return value;
}

}  // namespace

namespace {

// A member converted by the library, or nothing when it cannot be.
template <class T, class Convert>
std::optional<T> ReadField(const Json::Value* object, const char* key, Json::ValueType type, Convert convert)
{
    try {
        const Json::Value* value = Member(object, key);
        if (!value || !value->isConvertibleTo(type))
            return std::nullopt;
        return convert(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> ReadStringField(const Json::Value* object, const char* key)
{
    return ReadField<std::string>(object, key, Json::stringValue, [](const Json::Value& v) { return v.asString(); });
}

std::optional<int32_t> ReadIntField(const Json::Value* object, const char* key)
{
    return ReadField<int32_t>(object, key, Json::intValue, [](const Json::Value& v) { return v.asInt(); });
}

std::optional<bool> ReadBoolField(const Json::Value* object, const char* key)
{
    return ReadField<bool>(object, key, Json::booleanValue, [](const Json::Value& v) { return v.asBool(); });
}

double ParseLeadingNumber(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return 0.0;
    return strtod_l(text.c_str(), nullptr, cLocale);
}

namespace {

bool IsJsonSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The members whose values never reach the log.
constexpr std::u16string_view kSecretKeys[] = {u"credential", u"accessToken"};
constexpr std::size_t kLongestSecretKey = 11;

// Reads a JSON string that starts with the quote at `at`, decoding its
// escapes ("cred\u0065ntial" is "credential"), and tells whether it is one
// of the secret keys; `end` is then the position after its closing quote.
// Gives up as soon as the text is longer than any secret key, so each try
// costs a bounded number of steps.
bool IsSecretKeyAt(std::u16string_view text, std::size_t at, std::size_t& end)
{
    char16_t decoded[kLongestSecretKey];
    std::size_t length = 0;
    std::size_t p = at + 1;
    while (p < text.size()) {
        char16_t c = text[p];
        if (c == u'"')
            break;
        if (length == kLongestSecretKey)
            return false;
        if (c == u'\\') {
            if (p + 1 >= text.size())
                return false;
            const char16_t e = text[p + 1];
            if (e == u'u') {
                if (p + 5 >= text.size())
                    return false;
                unsigned value = 0;
                for (std::size_t k = p + 2; k < p + 6; ++k) {
                    const int digit = HexDigit(text[k]);
                    if (digit < 0)
                        return false;
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                c = static_cast<char16_t>(value);
                p += 6;
            } else if (e == u'"' || e == u'\\' || e == u'/') {
                c = e;
                p += 2;
            } else {
                return false;  // other escapes name no letter of a key
            }
        } else {
            ++p;
        }
        decoded[length++] = c;
    }
    if (p >= text.size())
        return false;
    end = p + 1;
    const std::u16string_view key(decoded, length);
    for (std::u16string_view secret : kSecretKeys)
        if (key == secret)
            return true;
    return false;
}

}  // namespace

std::u16string MaskSecretValues(const std::u16string& text)
{
    // One pass: every quote may begin a secret key; a key followed by ':'
    // has its value replaced. Each character is looked at a bounded number
    // of times, whatever the text holds.
    static constexpr std::u16string_view mask = u"***";
    const std::u16string_view in(text);
    std::u16string out;
    out.reserve(in.size());
    std::size_t copied = 0;  // in[copied..] is not yet in out
    std::size_t i = 0;
    while ((i = in.find(u'"', i)) != std::u16string_view::npos) {
        std::size_t p = 0;
        if (!IsSecretKeyAt(in, i, p)) {
            ++i;
            continue;
        }
        const std::size_t afterKey = p;
        while (p < in.size() && IsJsonSpace(in[p]))
            ++p;
        if (p >= in.size() || in[p] != u':') {
            i = afterKey;
            continue;
        }
        ++p;
        while (p < in.size() && IsJsonSpace(in[p]))
            ++p;
        if (p >= in.size())
            break;
        std::size_t start = p;
        std::size_t end = p;
        if (in[p] == u'"') {
            start = end = p + 1;
            while (end < in.size() && in[end] != u'"')
                end += (in[end] == u'\\') ? 2 : 1;
            if (end > in.size())
                end = in.size();
        } else {
            // Not a string: hide whatever scalar stands there.
            while (end < in.size() && in[end] != u',' && in[end] != u'}' && in[end] != u']' && !IsJsonSpace(in[end]))
                ++end;
            if (end == start) {
                i = p;
                continue;
            }
        }
        out.append(in.substr(copied, start - copied));
        out.append(mask);
        copied = end;
        i = end;
    }
    out.append(in.substr(copied));
    return out;
}
