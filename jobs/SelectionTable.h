#pragma once
// The devices chosen for Setup, as the front end fills them.
#include <map>
#include <string>

#include "protocol/DeviceCredentials.h"

// Address text -> credentials of the devices chosen for Setup.
using SelectionMap = std::map<std::u16string, DeviceCredentials>;
