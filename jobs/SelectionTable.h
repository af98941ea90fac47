#pragma once
// The devices chosen for Setup, as the front end fills them.
#include <map>

#include "foundation/Ipv4Address.h"
#include "protocol/DeviceCredentials.h"

// Address -> credentials of the devices chosen for Setup, in address text
// order: the order in which a run takes them up.
using SelectionMap = std::map<Ipv4Address, DeviceCredentials, AddressTextOrder>;
