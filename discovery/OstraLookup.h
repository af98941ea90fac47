#pragma once
// Device name and product name by OSTRA: one exchange each.
#include <cstdint>
#include <string>

#include "discovery/OstraPacket.h"

// 1 when the device answered with a text (which may be empty), else 0.
// address is dotted IPv4 text; null gives 0.
int GetNameByOstra(const char16_t* address, std::u16string& name);
int GetProductNameByOstra(const char16_t* address, std::u16string& productName);

// The request of one name lookup: object 101, one attribute.
OstraRequest MakeNameRequest(uint16_t attributeId);
// The answer of a parsed reply: the first attribute of the first item, when
// it is a text with a character-set number.
bool ExtractFirstText(const OstraReplyItems& items, std::u16string& text);
