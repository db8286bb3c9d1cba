#pragma once
// The file holder's two system calls.

// Opens `path` for reading and keeps it open for the rest of the process.
bool holdOpen(const char* path, bool shareDelete);
[[noreturn]] void waitForever();
