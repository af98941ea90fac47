#pragma once
// The inputs of an installation job, filled by the front end.
#include <map>
#include <string>

#include "protocol/DeviceCredentials.h"

// Address text -> credentials of the devices chosen for Setup.
using SelectionMap = std::map<std::u16string, DeviceCredentials>;
extern SelectionMap SelectionTable;

// Full path of the accepted package file; empty until one is accepted.
extern std::u16string PackagePath;
