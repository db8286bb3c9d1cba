#pragma once
// The address the status record is posted to.
#include <string>

#include "common/failure.h"

// The status endpoint (scheme and host) followed by "/api/apiPost", or the reason why the
// endpoint cannot make a request: a scheme other than http or https, no host, or a blank
// or control character in it.
Expected<std::string> statusPostUrl(const std::string& endpoint);
