/*
 * Returns a default-constructed choice, because no system settings are consulted here.
 */
#include "http/system_proxy.h"

namespace platform {

http::ProxyChoice systemProxySettings() { return http::ProxyChoice{}; }

}  // namespace platform
