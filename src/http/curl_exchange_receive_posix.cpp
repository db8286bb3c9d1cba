// Receiving one exchange's answer: libcurl's callbacks, the time limits and the reads.
#include <algorithm>
#include <cstring>

#include "http/curl_posix.h"

namespace http::curl {
namespace {

// The most body data kept back while no read waits for it. libcurl hands over at most
// CURL_MAX_WRITE_SIZE bytes a call, so an empty spill always takes a call whole.
constexpr std::size_t spillLimit = 256 * 1024;
// How long one wait for socket activity lasts before the stop context and the time
// limits are looked at again.
constexpr int pollMilliseconds = 100;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

size_t CurlExchange::onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlExchange*>(self)->takeHeaderLine(std::string_view(data, size * count));
}

size_t CurlExchange::onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlExchange*>(self)->takeBody(data, size * count);
}

size_t CurlExchange::takeHeaderLine(std::string_view line) {
    lastActivity_ = Clock::now();
    rate_.received(line.size(), lastActivity_);
    if (headComplete_) return line.size();  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
        // A new head begins (after an interim 1xx one, or a proxy's challenge): "HTTP/1.1 200 OK".
        head_ = Head{};
        challengeHeadEnded_ = false;
        std::string_view rest = trimmed(line.substr(std::min(line.size(), line.find(' '))));
        const std::size_t blank = rest.find(' ');
        const std::string_view code = rest.substr(0, blank);
        const std::string_view reason = blank == std::string_view::npos ? "" : trimmed(rest.substr(blank));
        for (char digit : code) {
            if (digit < '0' || digit > '9') break;
            head_.status = head_.status * 10 + (digit - '0');
        }
        head_.statusText = reason.empty() ? std::string(code) : std::string(code) + " " + std::string(reason);
    } else if (trimmed(line).empty()) {
        // A proxy's challenge is the answer only if the library does not answer it: its
        // body, or the end of the transfer, says so.
        if (head_.status == 407 && !request_.proxy.empty()) {
            challengeHeadEnded_ = true;
        } else if (head_.status >= 200) {
            headComplete_ = true;
        }
    } else if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
        head_.headers.back().value.append(" ").append(trimmed(line));
    } else {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            head_.headers.push_back(
                Header{std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
        }
    }
    return line.size();
}

size_t CurlExchange::takeBody(const char* data, size_t length) {
    lastActivity_ = Clock::now();
    if (challengeHeadEnded_) headComplete_ = true;
    const bool spillEmpty = spillTaken_ == spill_.size();
    const std::size_t direct = spillEmpty ? std::min(length, readTarget_.size() - targetFilled_) : 0;
    const std::size_t rest = length - direct;
    if (rest > 0 && !spillEmpty && spill_.size() - spillTaken_ + rest > spillLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the data and hands it over again
    }
    rate_.received(length, lastActivity_);
    if (direct > 0) {
        std::memcpy(readTarget_.data() + targetFilled_, data, direct);
        targetFilled_ += direct;
    }
    if (spillEmpty) {
        spill_.clear();
        spillTaken_ = 0;
    }
    spill_.insert(spill_.end(), data + direct, data + length);
    return length;
}

int CurlExchange::onTrace(CURL*, curl_infotype type, char*, size_t, void* self) {
    // Bytes on the wire, whether TLS records, a proxy's CONNECT or the request itself, mean
    // that the connection stands: libcurl reports its connect time only once the whole
    // chain, TLS included, is up.
    if (type != CURLINFO_TEXT) {
        auto* exchange = static_cast<CurlExchange*>(self);
        if (!exchange->connectedAt_) exchange->connectedAt_ = Clock::now();
    }
    return 0;
}

bool CurlExchange::limitRanOut(Clock::time_point now) {
    if (connectedAt_ && !readyAt_) {
        curl_off_t handshaken = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_APPCONNECT_TIME_T, &handshaken);
        if (target_.scheme != "https" || handshaken > 0) {
            readyAt_ = now;
            lastActivity_ = std::max(lastActivity_, now);
            rate_.waitBegins(now);
        }
    }
    if (!connectedAt_ && now - startedAt_ >= connectLimit_) {
        const std::string peer = request_.proxy.empty() ? target_.authority() : proxyForDisplay(request_.proxy);
        fail(TransportError::of(TransportError::Kind::timeout, "dial tcp " + peer + ": no connection within " +
                                                                   durationText(options_.connectTimeout)));
    } else if (connectedAt_ && !readyAt_ && now - *connectedAt_ >= options_.tlsHandshakeTimeout) {
        fail(TransportError::of(TransportError::Kind::timeout, "TLS handshake with " + target_.authority() +
                                                                   " timed out after " +
                                                                   durationText(options_.tlsHandshakeTimeout)));
    } else if (readyAt_ && now - lastActivity_ >= options_.idleTimeout) {
        fail(TransportError::of(
            TransportError::Kind::timeout,
            "the transfer was idle for " + durationText(options_.idleTimeout) + ": nothing received"));
    } else if (readyAt_ && rate_.brokenAt(now)) {
        fail(TransportError::of(TransportError::Kind::timeout, rate_.failureText()));
    } else {
        return false;
    }
    return true;
}

template <typename Ready>
bool CurlExchange::driveUntil(Ready ready) {
    lastActivity_ = Clock::now();  // the time the caller spent elsewhere is not idleness
    if (readyAt_) rate_.waitBegins(lastActivity_);
    while (!ready() && !finished_) {
        if (context_.stopped()) {
            fail(TransportError::of(TransportError::Kind::canceled));
            break;
        }
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
            if (ready()) break;
        }
        int running = 0;
        const CURLMcode driven = curl_multi_perform(multi_.get(), &running);
        if (driven != CURLM_OK) {
            fail(TransportError::of(TransportError::Kind::other, curl_multi_strerror(driven)));
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) noteFinished(message->data.result);
        }
        if (ready() || finished_ || limitRanOut(Clock::now())) break;
        curl_multi_poll(multi_.get(), nullptr, 0, pollMilliseconds, nullptr);
    }
    rate_.waitEnds(Clock::now());
    return !error_;
}

std::variant<Head, TransportError> CurlExchange::awaitHead() {
    if (!started_) start();
    // A transfer may end badly after its head has come (a body cut short); that failure
    // belongs to the reading of the body.
    driveUntil([this] { return headComplete_; });
    if (challengeHeadEnded_ && finished_ && !error_) headComplete_ = true;
    if (headComplete_) return head_;
    if (error_) return *error_;
    return TransportError::of(TransportError::Kind::protocol,
                              "malformed HTTP response: the server sent no status line");
}

std::variant<std::size_t, TransportError> CurlExchange::read(std::span<char> buffer) {
    if (buffer.empty()) return std::size_t{0};
    if (spillTaken_ < spill_.size()) {
        const std::size_t count = std::min(buffer.size(), spill_.size() - spillTaken_);
        std::memcpy(buffer.data(), spill_.data() + spillTaken_, count);
        spillTaken_ += count;
        return count;
    }
    if (error_) return *error_;
    readTarget_ = buffer;
    targetFilled_ = 0;
    const bool ok = driveUntil([this] { return targetFilled_ > 0; });
    const std::size_t count = targetFilled_;
    readTarget_ = {};
    targetFilled_ = 0;
    // Bytes that arrived before the failure are handed over first; the failure follows.
    if (count > 0 || ok) return count;
    return *error_;
}

}  // namespace http::curl
