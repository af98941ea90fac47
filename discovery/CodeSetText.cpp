/*
 * Maps a device's character-set number to a code page and uses that code page to decode the
 * device's text into UTF-16.
 */
#include "discovery/CodeSetText.h"

#include "platform/CodePage.h"

unsigned CodeSetToCodePage(uint16_t codeSet)
{
    switch (codeSet) {
    case 3: return 437;
    case 17: return 932;
    case 33: return 54936;
    case 34: return 949;
    case 1010: return CODE_PAGE_UTF8;
    case 2025: return 54936;
    case 2026: return 950;
    default: return CODE_PAGE_ANSI;
    }
}

std::u16string DecodeCodeSetText(const String8CodeSetValue& value)
{
    if (value.length == 0 || !value.text)
        return {};
    std::u16string out;
    if (!MultiByteToWide(CodeSetToCodePage(value.codeSet), std::string(value.text, value.length), out))
        return {};
    // A zero inside the given length ends the text, so anything after it is dropped.
    const auto zero = out.find(u'\0');
    if (zero != std::u16string::npos)
        out.resize(zero);
    return out;
}
