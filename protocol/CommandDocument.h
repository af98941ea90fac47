#pragma once
// The JSON side of the installer command service: the request envelope, the
// exact request text, parsing replies and reading reply fields.
#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

// {"command":[{"commandName":name},{"commandParam":params}]}; params is an
// array of parameter objects (for echo, one null).
Json::Value MakeCommandRequest(const char* commandName, Json::Value params);

// Compact text as the device expects it: no white space between tokens,
// object members in ascending byte order of their keys, and one line feed
// after the document.
std::string WriteCompactJson(const Json::Value& document);

// One JSON document with the library's default settings; false when the text
// does not parse.
bool ParseJsonText(const std::string& text, Json::Value& document);

// The reply parameter object: element 0 of "replyParam" in element 1 of
// "reply" of the root. Null when the reply has another shape.
const Json::Value* ReplyParamObject(const Json::Value& reply);

// A member of an object. Empty ("missing") when the object is null or not an
// object, the member is absent or null, or the library cannot convert its
// value to the type asked for.
std::optional<std::string> ReadStringField(const Json::Value* object, const char* key);
std::optional<int32_t> ReadIntField(const Json::Value* object, const char* key);
std::optional<bool> ReadBoolField(const Json::Value* object, const char* key);

// The same, from the reply parameter object of a reply document.
inline std::optional<std::string> ReadReplyString(const Json::Value& reply, const char* key)
{
    return ReadStringField(ReplyParamObject(reply), key);
}
inline std::optional<int32_t> ReadReplyInt(const Json::Value& reply, const char* key)
{
    return ReadIntField(ReplyParamObject(reply), key);
}
inline std::optional<bool> ReadReplyBool(const Json::Value& reply, const char* key)
{
    return ReadBoolField(ReplyParamObject(reply), key);
}

// The C library's atof, independent of the user's locale: the longest
// leading decimal number ("3.4.1" gives 3.4), 0.0 when the text does not
// begin with one.
double ParseLeadingNumber(const std::string& text);

// The logged copy of a response text: the values of the members
// "credential" and "accessToken" replaced by "***", also where the key is
// written with escapes ("cred\u0065ntial"). Works on the text itself, so a
// reply cut short or not JSON at all is masked as well; one pass, linear in
// the length of the text.
std::u16string MaskSecretValues(const std::u16string& text);
