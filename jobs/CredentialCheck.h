#pragma once
// Credentials that the locale's code page cannot carry. Sent, such a text
// would reach the device altered ('?' in place of a character) and be
// refused as a wrong PIN; every front end refuses the run instead.
#include <optional>

#include "jobs/SelectionTable.h"

struct CredentialProblem {
    Ipv4Address address;
    CredentialField field = CredentialField::AdminId;
};

// The first device (in the map's order) with a credential that the ANSI
// code page cannot represent, and which of its fields.
std::optional<CredentialProblem> FindUnrepresentableCredential(const SelectionMap& credentials);
