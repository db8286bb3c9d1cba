#pragma once
// One status report of a completed install on ABCMDT01, sent by UploadStatus as the
// installer sends it, with what it logged and wrote to the console.
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/stop_context.h"
#include "http/client.h"
#include "report/upload_status.h"

inline const std::string functionKey = "dGVzdC1mdW5jdGlvbi1rZXktZm9yLXRoZS1zdGF0dXMtYXBp";
inline const std::string expectedBody =
    R"({"name": "ABCMDT01", "agency": "ABC", "set": "B", "status": "Completed", "log": "https://cdn.test/B.zip?v=1"})";

http::ClientOptions clientOptions(const std::string& caFile = "");

struct Outcome {
    MaybeFailure error;
    std::vector<std::string> log;  // the messages after "Sending to Azure"
    std::string console;
};

// Reports to `endpoint` and checks the first log message, the record that was sent.
Outcome report(const std::string& endpoint, const http::ClientOptions& options = clientOptions(),
               const StopContext* stopContext = nullptr, const std::string& key = functionKey);
