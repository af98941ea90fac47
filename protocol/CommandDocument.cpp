#include "protocol/CommandDocument.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <sstream>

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
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &document, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

const Json::Value* ReplyParamObject(const Json::Value& reply)
{
    if (!reply.isObject()) return nullptr;
    const Json::Value* outer = reply.find("reply", "reply" + 5);
    if (!outer || !outer->isArray() || outer->size() < 2) return nullptr;
    const Json::Value& second = (*outer)[1];
    if (!second.isObject()) return nullptr;
    const Json::Value* params = second.find("replyParam", "replyParam" + 10);
    if (!params || !params->isArray() || params->size() < 1) return nullptr;
    const Json::Value& first = (*params)[0];
    return first.isObject() ? &first : nullptr;
}

namespace {

const Json::Value* Member(const Json::Value* object, const char* key)
{
    if (!object || !object->isObject()) return nullptr;
    const Json::Value* value = object->find(key, key + std::char_traits<char>::length(key));
    if (!value || value->isNull()) return nullptr;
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
        if (!value || !value->isConvertibleTo(type)) return std::nullopt;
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
    if (!cLocale) return 0.0;
    return strtod_l(text.c_str(), nullptr, cLocale);
}

namespace {

bool IsJsonSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

void MaskMember(std::u16string& text, const std::u16string& quotedKey)
{
    static const std::u16string mask = u"***";
    std::size_t pos = 0;
    while ((pos = text.find(quotedKey, pos)) != std::u16string::npos) {
        std::size_t p = pos + quotedKey.size();
        pos = p;
        while (p < text.size() && IsJsonSpace(text[p])) ++p;
        if (p >= text.size() || text[p] != u':') continue;
        ++p;
        while (p < text.size() && IsJsonSpace(text[p])) ++p;
        if (p >= text.size()) break;
        std::size_t start = p;
        std::size_t end = p;
        if (text[p] == u'"') {
            start = end = p + 1;
            while (end < text.size() && text[end] != u'"') end += (text[end] == u'\\') ? 2 : 1;
            if (end > text.size()) end = text.size();
        } else {
            // Not a string: hide whatever scalar stands there.
            while (end < text.size() && text[end] != u',' && text[end] != u'}' && text[end] != u']' &&
                   !IsJsonSpace(text[end]))
                ++end;
            if (end == start) continue;
        }
        text.replace(start, end - start, mask);
        pos = start + mask.size();
    }
}

}  // namespace

std::u16string MaskSecretValues(const std::u16string& text)
{
    std::u16string masked = text;
    MaskMember(masked, u"\"credential\"");
    MaskMember(masked, u"\"accessToken\"");
    return masked;
}
