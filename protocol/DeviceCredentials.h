#pragma once
#include <string>

// The three texts of a device's credentials, by name: every place that
// lists, parses, shows or checks them goes by this.
enum class CredentialField { AdminId, AdminPin, RemotePin };

inline constexpr CredentialField kCredentialFields[] = {CredentialField::AdminId, CredentialField::AdminPin,
                                                       CredentialField::RemotePin};

// "admin_id", "admin_pin", "remote_pin": the field's column in the
// credentials CSV and its name in messages.
constexpr const char* CredentialFieldName(CredentialField field)
{
    switch (field) {
    case CredentialField::AdminId: return "admin_id";
    case CredentialField::AdminPin: return "admin_pin";
    case CredentialField::RemotePin: return "remote_pin";
    }
    return "";
}

// A PIN: masked wherever it is shown, never echoed.
constexpr bool IsPinField(CredentialField field)
{
    return field != CredentialField::AdminId;
}

// Administrator ID, administrator PIN and remote PIN of one device, exactly
// as typed (possibly empty).
struct DeviceCredentials {
    std::u16string adminId;
    std::u16string adminPin;
    std::u16string remotePin;

    std::u16string& Field(CredentialField field)
    {
        return field == CredentialField::AdminId ? adminId : field == CredentialField::AdminPin ? adminPin : remotePin;
    }
    const std::u16string& Field(CredentialField field) const
    {
        return const_cast<DeviceCredentials*>(this)->Field(field);
    }
    // Any of the three texts is not empty.
    bool Any() const { return !adminId.empty() || !adminPin.empty() || !remotePin.empty(); }
};
