// OSTRA reply parsing: any datagram of up to 512 bytes, read through the
// name lookup's path, must never read past its bytes or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/OstraLookup.h"
#include "discovery/OstraPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > OSTRA_MAX_REPLY_SIZE)
        return 0;
    OstraReply reply;
    if (reply.Parse(data, size) == OstraParseStatus::Ok) {
        std::u16string text;
        ExtractFirstText(reply.Items(), text);
    }
    return 0;
}
