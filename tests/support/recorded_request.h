#pragma once
// An HTTP request as a test server received it.
#include <string>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
    std::string path;    // the target without its query
    HttpHeaders headers;
    std::string body;

    // The first header of that name (case-insensitive), or "" when there is none.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

// Header names and the like compare without regard to case.
bool sameName(const std::string& a, const std::string& b);
