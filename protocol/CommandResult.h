#pragma once
// What a command of the installer service came to. The numbers are the
// protocol's codes; the log and the command line's output show them as such.

// Results of OVDevice's commands and of the reading of their replies.
enum class CommandResult : int {
    Success = 0,
    LoginFailed = 1,   // a log-in step was refused or gave an unusable answer
    MissingField = 2,  // echo refused, or echo's reply or the application list lacks a field
    Failure = -1,      // text not convertible or not JSON, or the command refused
    HttpFailure = -3,  // the device's service could not be reached
};

// The protocol's number for a result, as it is logged and printed.
constexpr int CommandResultCode(CommandResult result)
{
    return static_cast<int>(result);
}

// What a result means, for people: "ok", "no connection to the device's
// installer service", and so on.
const char* CommandResultText(CommandResult result);
