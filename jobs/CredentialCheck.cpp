#include "jobs/CredentialCheck.h"

#include <utility>

#include "platform/CodePage.h"

std::optional<CredentialProblem>
FindUnrepresentableCredential(const std::map<std::u16string, DeviceCredentials>& credentials)
{
    for (const auto& [address, device] : credentials) {
        const std::pair<const char*, const std::u16string*> fields[] = {
            {"admin_id", &device.adminId},
            {"admin_pin", &device.adminPin},
            {"remote_pin", &device.remotePin},
        };
        for (const auto& [name, text] : fields)
            if (!WideFitsCodePage(CODE_PAGE_ANSI, *text))
                return CredentialProblem {address, name};
    }
    return std::nullopt;
}
