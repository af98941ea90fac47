/*
 * Gives each CommandResult a short English meaning for people; a value outside the enumeration
 * falls through the switch to "failed".
 */
#include "protocol/CommandResult.h"

const char* CommandResultText(CommandResult result)
{
    switch (result) {
    case CommandResult::Success: return "ok";
    case CommandResult::HttpFailure: return "no connection to the device's installer service";
    case CommandResult::Failure: return "reply not understood or command refused";
    case CommandResult::LoginFailed: return "log-in failed (administrator ID or PINs rejected)";
    case CommandResult::MissingField: return "reply lacks an expected field";
    }
    return "failed";
}
