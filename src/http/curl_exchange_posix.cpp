// Setting up one exchange: the connection host, the transport options, the method, the body
// and the headers. Receiving the answer is in curl_exchange_receive_posix.cpp.
#include <algorithm>
#include <cstring>

#include "common/ascii_text.h"
#include "http/curl_posix.h"
#include "http/name_lookup.h"

namespace http::curl {
namespace {

// libcurl's receive buffer; larger reads mean fewer system calls on fast links.
constexpr long receiveBufferBytes = 256 * 1024;

std::string headerLine(const Header& header) {
    // "Name;" is libcurl's way to send a header with an empty value.
    return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

bool hasHeader(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& h) { return equalsIgnoringAsciiCase(h.name, name); });
}

bool isNumericAddress(const std::string& host) {
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
           host.find(':') != std::string::npos;
}

long milliseconds(std::chrono::milliseconds duration) {
    return static_cast<long>(std::max<long long>(1, duration.count()));
}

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
      resolveList_(nullptr, curl_slist_free_all),
      rate_(options.minimumRate) {}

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
        if (!proxy)
            return TransportError::of(TransportError::Kind::other,
                                      "unusable proxy address " + proxyForDisplay(request_.proxy));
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
            return TransportError::of(TransportError::Kind::timeout,
                                      "dial tcp: lookup " + connection.host + ": " + lookup.text);
        case NameLookup::Outcome::notFound:
        case NameLookup::Outcome::failed:
        case NameLookup::Outcome::unavailable:  // judged by lookUpHost already
            return TransportError::lookup(connection.host, lookup.outcome == NameLookup::Outcome::notFound,
                                          lookup.text);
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
    if (!easy_ || !multi_)
        return fail(TransportError::of(TransportError::Kind::other, "the HTTP library could not start a transfer"));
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
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(connectLimit_ + options_.tlsHandshakeTimeout + std::chrono::seconds(1)));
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
    if (!request_.proxy.empty()) {
        // A proxy's challenge is answered in the strongest scheme both sides know, with the
        // credentials of the proxy address; without any, an empty name lets Negotiate use
        // the logged-on identity where the library has it. Servers get no credentials, and
        // Basic is left out unless allowed (see ClientOptions).
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, options_.proxyBasicAllowed ? CURLAUTH_ANY : CURLAUTH_ANYSAFE);
        if (!proxyCredentials(request_.proxy)) curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
    }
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

}  // namespace http::curl
