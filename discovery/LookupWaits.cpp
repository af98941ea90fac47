/*
 * Hands out one process-wide LookupWaits, built on the first call.
 */
#include "discovery/LookupWaits.h"

LookupWaits& GetLookupWaits()
{
    static LookupWaits waits;
    return waits;
}
