/*
 * Stands in for socket-library startup: only SOCKET_VERSION_2_2 succeeds, and cleanup does
 * nothing.
 */
#include "platform/SocketStartup.h"

int SocketStartup(uint16_t requestedVersion, uint16_t* servedVersion)
{
    if (servedVersion)
        *servedVersion = SOCKET_VERSION_2_2;
    return requestedVersion == SOCKET_VERSION_2_2 ? 0 : -1;
}

void SocketCleanup() {}
