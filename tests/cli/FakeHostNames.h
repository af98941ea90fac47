#pragma once
// The host names the command-line unit tests know, answered without any
// name server for the whole test program:
//   printer.lab  10.0.0.7
//   two.lab      10.0.1.2 and 10.0.1.9
//   slow.lab     no answer within the limit
//   any other    unknown
// FakeHostLookups() counts the names asked for so far.
int FakeHostLookups();
