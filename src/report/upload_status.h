#pragma once
// The report of an install's outcome to the status API.
#include <string>

#include "common/failure.h"
#include "common/stop_context.h"
#include "http/client.h"

struct StatusEndpoint {
    std::string endpoint;     // scheme and host of the status API, no path
    std::string functionKey;  // sent as x-functions-key, and only to that endpoint
};

// Posts the one-line JSON record of host, its agency, the dataset letter, the status text
// and `installLog` to endpoint + "/api/apiPost" once, bound to `ctx`, and turns every way
// the post can fail into the returned error. Logs the body before sending and the status
// text after a 2xx answer; writes the failed operation and URL to standard output when
// the exchange itself fails. Nothing is retried.
MaybeFailure UploadStatus(const StopContext& ctx, const std::string& host, const std::string& set,
                          const std::string& status, const std::string& installLog, const StatusEndpoint& endpoint,
                          http::Client& client);
