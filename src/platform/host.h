#pragma once
#include <string>

#include "common/failure.h"

namespace platform {

// The computer's DNS host name without its domain.
Expected<std::string> hostName();

}  // namespace platform
