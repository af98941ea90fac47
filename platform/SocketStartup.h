#pragma once
// Start-up and clean-up of the socket layer. The sockets of this platform
// need neither; the calls stay where the program makes them so that the
// version check keeps its place.
#include <cstdint>

constexpr uint16_t SOCKET_VERSION_2_2 = 0x0202;

// Returns 0 and reports the version served (always the one asked for, when
// that is 2.2); any other request fails with a nonzero result.
int SocketStartup(uint16_t requestedVersion, uint16_t* servedVersion);
void SocketCleanup();
