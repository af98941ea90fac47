/*
 * Returns the first device, in map order, and the field whose text does not fit the ANSI code
 * page; nullopt when every field fits.
 */
#include "jobs/CredentialCheck.h"

#include "platform/CodePage.h"

std::optional<CredentialProblem> FindUnrepresentableCredential(const SelectionMap& credentials)
{
    for (const auto& [address, device] : credentials) {
        for (const CredentialField field : kCredentialFields)
            if (!WideFitsCodePage(CODE_PAGE_ANSI, device.Field(field)))
                return CredentialProblem {address, field};
    }
    return std::nullopt;
}
