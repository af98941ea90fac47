#pragma once
// Credentials that the locale's code page cannot carry. Sent, such a text
// would reach the device altered ('?' in place of a character) and be
// refused as a wrong PIN; every front end refuses the run instead.
#include <map>
#include <optional>
#include <string>

#include "protocol/DeviceCredentials.h"

struct CredentialProblem {
    std::u16string address;
    CredentialField field = CredentialField::AdminId;
};

// The first device (in the map's order) with a credential that the ANSI
// code page cannot represent, and which of its fields.
std::optional<CredentialProblem>
FindUnrepresentableCredential(const std::map<std::u16string, DeviceCredentials>& credentials);
