/*
 * Builds one log line from an entry's failed steps. Each failure loses its path while the text is
 * still raw, since escaping could change the path and hide the match. Shortening comes last, so
 * that it measures the escaped text.
 */
#include "transfer/failed_steps.h"

#include "common/printable_text.h"

namespace {

// The system's failure texts name the path after the operation ("open /m/x: ...").
std::string withoutPath(std::string text, const std::string& path) {
    // An empty path would make the mention a single space and strip every space from the text.
    if (path.empty()) return text;
    const std::string mention = " " + path;
    // With path "/m/x", "open /m/x: denied" becomes "open: denied"; the search goes on from the
    // same index because the erase moved the rest there.
    for (std::size_t at = text.find(mention); at != std::string::npos; at = text.find(mention, at)) {
        text.erase(at, mention.size());
    }
    return text;
}

}  // namespace

std::string loggedReason(const Failure& failure, const std::string& path) {
    return shortenedInTheMiddle(escapeControlCharacters(withoutPath(failure.text(), path)), maxLoggedReasonBytes);
}

std::string loggedPath(std::string_view path) {
    return shortenedInTheMiddle(escapeControlCharacters(path), maxLoggedPathBytes);
}

std::string failedStepsMessage(const std::vector<FailedStep>& steps, const std::string& path) {
    std::string message;
    bool named = false;
    for (const FailedStep& failed : steps) {
        if (!message.empty()) message += "; ";
        message += std::string(failed.step) + ": " + loggedReason(failed.failure, path);
        if (!named && !failed.names.empty()) {
            message += ", " + loggedPath(failed.names);
            named = true;
        }
    }
    return message + "\r\n";
}
