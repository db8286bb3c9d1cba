#pragma once
// Keeps the machine from going to sleep while an object of this class lives: an install
// cut off by sleep mid-way leaves a half-written dataset until someone starts it again.
// Windows is told the system is required (the display may still switch off); on POSIX
// nothing is done, as the workstations that sleep on their own are the Windows ones.
//
// On Windows the request belongs to the thread that made it and ends with that thread at
// the latest: construct and destroy the object on the same thread.
namespace platform {

class KeepSystemAwake {
public:
    KeepSystemAwake();
    ~KeepSystemAwake();
    KeepSystemAwake(const KeepSystemAwake&) = delete;
    KeepSystemAwake& operator=(const KeepSystemAwake&) = delete;
};

}  // namespace platform
