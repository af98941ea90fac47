#pragma once
// The order in which the wizard shows devices: by the numeric value of the
// IPv4 address, so 10.0.0.9 comes before 10.0.0.10. The tables below the
// wizard keep their own order (the address text, code unit by code unit);
// this order exists only where rows are shown.
#include <QString>
#include <string>

// True when a comes before b. Texts that are not dotted IPv4 addresses come
// after every address, among themselves in code-unit order.
bool AddressLess(const QString& a, const QString& b);
bool AddressLess(const std::u16string& a, const std::u16string& b);
