/*
 * Makes one UploadStatus call with fixed machine, set and log values, checks the first log message
 * against expectedBody, and returns the other messages, the console text and the error as an
 * Outcome.
 */
#include "report/upload_status_report.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/stdout_capture.h"

http::ClientOptions clientOptions(const std::string& caFile) {
    http::ClientOptions options;
    options.caFile = caFile;
    return options;
}

Outcome report(const std::string& endpoint, const http::ClientOptions& options, const StopContext* stopContext,
               const std::string& key) {
    http::Client client(options);
    StopContext ownContext;
    LogCapture log;
    Outcome outcome;
    {
        StdoutCapture console;
        outcome.error = UploadStatus(stopContext ? *stopContext : ownContext, "ABCMDT01", "B", "Completed",
                                     "https://cdn.test/B.zip?v=1", {endpoint, key}, client);
        // The text has to be taken inside this block, because the capture is destroyed at its end.
        outcome.console = console.text();
    }
    std::vector<std::string> messages = log.messages();
    EXPECT_FALSE(messages.empty());
    // EXPECT_FALSE lets the function go on after a failure, so front() still needs this guard.
    if (!messages.empty()) {
        EXPECT_EQ(messages.front(), "Sending to Azure: " + expectedBody + " \r\n");
        outcome.log.assign(messages.begin() + 1, messages.end());
    }
    return outcome;
}
