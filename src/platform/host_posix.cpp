/*
 * Asks the system for its host name and cuts it at the first dot, so that "build7.example.org"
 * gives "build7".
 */
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"

namespace platform {

Expected<std::string> hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) {
        return Failure(std::string("gethostname: ") + std::strerror(errno));
    }
    std::string host(name);
    if (const auto dot = host.find('.'); dot != std::string::npos) host.erase(dot);
    return host;
}

}  // namespace platform
