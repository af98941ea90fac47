#pragma once
// Writing to a pipe whose reader has gone must fail with an error, not kill
// the process: every program calls this once at start-up, before any thread
// is started. A failed write to standard error then only ends that output.
void IgnoreBrokenPipe();
