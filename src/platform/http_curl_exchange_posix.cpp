#include <algorithm>
#include <cstring>

#include "platform/http_curl_posix.h"
#include "platform/http_name_lookup.h"

namespace http::curl {
namespace {

// The most body data kept back while no read waits for it. libcurl hands over at most
// CURL_MAX_WRITE_SIZE bytes a call, so an empty spill always takes a call whole.
constexpr std::size_t spillLimit = 256 * 1024;
// How long one wait for socket activity lasts before the stop context and the time
// limits are looked at again.
constexpr int pollMilliseconds = 100;
// libcurl's receive buffer; larger reads mean fewer system calls on fast links.
constexpr long receiveBufferBytes = 256 * 1024;

std::string headerLine(const Header& header) {
    // "Name;" is libcurl's way to send a header with an empty value.
    return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

bool namesEqual(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool hasHeader(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return namesEqual(h.name, name); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isNumericAddress(const std::string& host) {
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
           host.find(':') != std::string::npos;
}

long milliseconds(std::chrono::milliseconds duration) { return static_cast<long>(std::max<long long>(1, duration.count())); }

}  // namespace

CurlExchange::CurlExchange(const ClientOptions& options, HopRequest request, const StopContext& context)
    : options_(options),
      request_(std::move(request)),
      target_(*parseUrl(request_.url)),
      connectionHost_(target_.host),
      context_(context),
      easy_(curl_easy_init(), curl_easy_cleanup),
      multi_(curl_multi_init(), curl_multi_cleanup),
      headerList_(nullptr, curl_slist_free_all),
      resolveList_(nullptr, curl_slist_free_all) {}

CurlExchange::~CurlExchange() {
    if (started_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

void CurlExchange::fail(TransportError error) {
    finished_ = true;
    if (!error_) error_ = std::move(error);
}

std::optional<TransportError> CurlExchange::resolveConnectionHost() {
    UrlParts connection = target_;
    if (!request_.proxy.empty()) {
        Expected<UrlParts> proxy = parseProxyAddress(request_.proxy);
        if (!proxy) return TransportError::of(TransportError::Kind::other, "proxy " + proxy.failure().text());
        connection = *proxy;
    }
    connectionHost_ = connection.host;
    if (isNumericAddress(connection.host)) return std::nullopt;

    const NameLookup lookup = lookUpHost(connection.host, options_.connectTimeout, context_);
    switch (lookup.outcome) {
        case NameLookup::Outcome::found:
            break;
        case NameLookup::Outcome::canceled:
            return TransportError::of(TransportError::Kind::canceled);
        case NameLookup::Outcome::timedOut:
            return TransportError::of(TransportError::Kind::timeout, "dial tcp: lookup " + connection.host + ": " + lookup.text);
        case NameLookup::Outcome::notFound:
        case NameLookup::Outcome::failed:
            return TransportError::lookup(connection.host, lookup.outcome == NameLookup::Outcome::notFound, lookup.text);
    }
    std::string entry = connection.host + ":" + std::to_string(connection.port) + ":";
    for (std::size_t i = 0; i < lookup.addresses.size(); ++i) {
        const std::string& address = lookup.addresses[i];
        entry += (i > 0 ? "," : "") + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
    }
    resolveList_.reset(curl_slist_append(nullptr, entry.c_str()));
    curl_easy_setopt(easy_.get(), CURLOPT_RESOLVE, resolveList_.get());
    return std::nullopt;
}

void CurlExchange::start() {
    started_ = true;
    startedAt_ = Clock::now();
    if (!easy_ || !multi_) return fail(TransportError::of(TransportError::Kind::other, "the HTTP library could not start a transfer"));
    if (std::optional<TransportError> failed = resolveConnectionHost()) return fail(std::move(*failed));
    // The lookup took its share of the connection's time.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt_);
    connectLimit_ = std::max(std::chrono::milliseconds(1), options_.connectTimeout - spent);
    setTransport();
    setMethodAndBody();
    setHeaders();
    curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, &CurlExchange::onHeader);
    curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &CurlExchange::onBody);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_.get(), CURLOPT_DEBUGFUNCTION, &CurlExchange::onTrace);
    curl_easy_setopt(easy_.get(), CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_.get(), CURLOPT_VERBOSE, 1L);
    curl_multi_add_handle(multi_.get(), easy_.get());
}

void CurlExchange::setTransport() {
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    // One protocol version keeps the status line, and with it the status text, alike for
    // every server.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "mapdata-installer");
    // The connection and the handshake are timed here, each against its own limit;
    // libcurl's own limit, which covers both, is only the backstop.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(connectLimit_ + options_.tlsHandshakeTimeout + std::chrono::seconds(1)));
    // With no limit on the whole transfer, keep-alive probes end a connection whose peer
    // has vanished without a word even while the idle limit does not run.
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    if (options_.requireTls12) {
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    }
    if (!options_.caFile.empty()) {
        // CAINFO replaces the system bundle; the system's certificate folder still applies.
        char* systemFolder = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &systemFolder);
        curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caFile.c_str());
        if (systemFolder != nullptr) curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder);
    }
    // Set always, even when empty: an empty proxy keeps libcurl from reading the
    // environment by itself. The client has applied NO_PROXY already.
    curl_easy_setopt(easy, CURLOPT_PROXY, request_.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void CurlExchange::setMethodAndBody() {
    CURL* easy = easy_.get();
    if (request_.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (request_.method == "GET" && !request_.sendBody) return;
    if (request_.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    }
    // A POST names its body even when it is empty, so that libcurl never reads one from
    // elsewhere.
    if (request_.sendBody || request_.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body.data());
    }
}

void CurlExchange::setHeaders() {
    std::vector<std::string> lines;
    for (const Header& header : request_.headers) lines.push_back(headerLine(header));
    // libcurl would add these by itself; the request sends only what it names.
    lines.emplace_back("Expect:");
    if (!hasHeader(request_.headers, "Accept")) lines.emplace_back("Accept:");
    if (!hasHeader(request_.headers, "Content-Type")) lines.emplace_back("Content-Type:");
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        if (curl_slist* extended = curl_slist_append(list, line.c_str())) list = extended;
    }
    headerList_.reset(list);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headerList_.get());
}

size_t CurlExchange::onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlExchange*>(self)->takeHeaderLine(std::string_view(data, size * count));
}

size_t CurlExchange::onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlExchange*>(self)->takeBody(data, size * count);
}

size_t CurlExchange::takeHeaderLine(std::string_view line) {
    lastActivity_ = Clock::now();
    if (headComplete_) return line.size();  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
        // A new head begins (after an interim 1xx one): "HTTP/1.1 200 OK".
        head_ = Head{};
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
        if (head_.status >= 200) headComplete_ = true;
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
    const bool spillEmpty = spillTaken_ == spill_.size();
    const std::size_t direct = spillEmpty ? std::min(length, readTarget_.size() - targetFilled_) : 0;
    const std::size_t rest = length - direct;
    if (rest > 0 && !spillEmpty && spill_.size() - spillTaken_ + rest > spillLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the data and hands it over again
    }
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
        }
    }
    if (!connectedAt_ && now - startedAt_ >= connectLimit_) {
        const std::string peer = request_.proxy.empty() ? target_.authority() : request_.proxy;
        fail(TransportError::of(TransportError::Kind::timeout, "dial tcp " + peer + ": no connection within " + durationText(options_.connectTimeout)));
    } else if (connectedAt_ && !readyAt_ && now - *connectedAt_ >= options_.tlsHandshakeTimeout) {
        fail(TransportError::of(TransportError::Kind::timeout, "TLS handshake with " + target_.authority() + " timed out after " +
                      durationText(options_.tlsHandshakeTimeout)));
    } else if (readyAt_ && now - lastActivity_ >= options_.idleTimeout) {
        fail(TransportError::of(TransportError::Kind::timeout, "the transfer was idle for " + durationText(options_.idleTimeout) + ": nothing received"));
    } else {
        return false;
    }
    return true;
}

template <typename Ready>
bool CurlExchange::driveUntil(Ready ready) {
    lastActivity_ = Clock::now();  // the time the caller spent elsewhere is not idleness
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
    return !error_;
}

std::variant<Head, TransportError> CurlExchange::awaitHead() {
    if (!started_) start();
    // A transfer may end badly after its head has come (a body cut short); that failure
    // belongs to the reading of the body.
    driveUntil([this] { return headComplete_; });
    if (headComplete_) return head_;
    if (error_) return *error_;
    return TransportError::of(TransportError::Kind::protocol, "malformed HTTP response: the server sent no status line");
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
