#pragma once
// The proxy that the system's own settings give the default HTTP client, read once at
// process start. Only Windows has such settings; elsewhere requests go direct unless the
// standard proxy variables say otherwise.
#include "http/client.h"

namespace platform {

http::ProxyChoice systemProxySettings();

}  // namespace platform
