#pragma once
// What an identification's verdict means, in the words both front ends use.
#include <string>

#include "discovery/DeviceRecord.h"
#include "foundation/StringTable.h"

// Why an address gave no record at all: "no answer by OSTRA or SNMP".
extern const char kNotIdentifiedReason[];

// "supported", "unsupported-model", "unsupported-versions",
// "no-service-answer", "not-identified".
const char* IdentifyVerdictName(IdentifyVerdict verdict);

// Why a device is left out, or "supported": the model, which version is
// below its threshold, or the installer service that did not answer. UTF-8;
// the product name stands in it as the device sent it, so a front end that
// writes to a terminal makes the whole text safe for it.
std::string IdentifyVerdictText(const DeviceRecord& record);
// The same in the given language (English is the text above).
std::string IdentifyVerdictText(const DeviceRecord& record, Language language);

// A version for people: "3.4", or "unknown" while it is not known (< 0).
std::string VersionText(double version);
// A version the device reported, for people: its text as the device wrote
// it ("3.10", which counts as 3.1), or VersionText when there is no text.
std::string VersionText(double version, const std::string& written);
