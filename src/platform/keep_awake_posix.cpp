/*
 * Makes no system call, neither when the object is made nor when it goes.
 */
#include "platform/keep_awake.h"

namespace platform {

KeepSystemAwake::KeepSystemAwake() = default;
KeepSystemAwake::~KeepSystemAwake() = default;

}  // namespace platform
