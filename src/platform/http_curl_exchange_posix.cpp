#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/http_curl_posix.h"

namespace http::curl {
namespace {

// The most body data kept back while no read waits for it. libcurl hands over at most
// CURL_MAX_WRITE_SIZE bytes a call, so an empty spill always takes a call whole.
constexpr std::size_t spillLimit = 256 * 1024;
// How long one wait for socket activity lasts before the stop context is looked at again.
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

std::string peerOf(CURL* easy) {
    char* address = nullptr;
    long port = 0;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address) != CURLE_OK || address == nullptr || *address == 0) {
        return "";
    }
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
    std::string peer;
    if (std::strchr(address, ':') != nullptr) {
        peer.append("[").append(address).append("]");
    } else {
        peer.append(address);
    }
    return peer.append(":").append(std::to_string(port));
}

}  // namespace

void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Exchange::Exchange(const ClientOptions& options, HopRequest request, const StopContext& context)
    : request_(std::move(request)),
      decodesBody_(options.acceptEncoding),
      context_(context),
      easy_(curl_easy_init(), curl_easy_cleanup),
      multi_(curl_multi_init(), curl_multi_cleanup),
      headerList_(nullptr, curl_slist_free_all) {
    if (!easy_ || !multi_) {
        finished_ = true;
        error_.code = CURLE_OUT_OF_MEMORY;
        error_.text = "the HTTP library could not start a transfer";
        return;
    }
    setTransport(options);
    setMethodAndBody();
    setHeaders();
    curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(easy_.get(), CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &Exchange::onBody);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi_.get(), easy_.get());
}

void Exchange::setTransport(const ClientOptions& options) {
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    // One protocol version keeps the status line, and with it the status text, alike for
    // every server.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "mapdata-installer");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count() * 1000));
    // With no limit on the whole transfer, keep-alive probes are what ends a connection
    // whose peer has silently gone away.
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    if (options.requireTls12) {
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    }
    if (!options.caFile.empty()) {
        // CAINFO replaces the system bundle; the system's certificate folder still applies.
        char* systemFolder = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &systemFolder);
        curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
        if (systemFolder != nullptr) curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder);
    }
    // Set always, even when empty: an empty proxy keeps libcurl from reading the
    // environment by itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, request_.proxy.c_str());
    if (!request_.noProxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, request_.noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.acceptEncoding) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
}

void Exchange::setMethodAndBody() {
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

void Exchange::setHeaders() {
    std::vector<std::string> lines;
    for (const Header& header : request_.headers) lines.push_back(headerLine(header));
    // libcurl would add these by itself; the request sends only what it names.
    lines.emplace_back("Expect:");
    if (!hasHeader(request_.headers, "Content-Type")) lines.emplace_back("Content-Type:");
    curl_slist* list = headerList_.release();
    for (const std::string& line : lines) {
        if (curl_slist* extended = curl_slist_append(list, line.c_str())) list = extended;
    }
    headerList_.reset(list);
    curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headerList_.get());
}

Exchange::~Exchange() {
    if (easy_ && multi_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

size_t Exchange::onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<Exchange*>(self)->takeHeaderLine(std::string_view(data, size * count));
}

size_t Exchange::onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<Exchange*>(self)->takeBody(data, size * count);
}

size_t Exchange::takeHeaderLine(std::string_view line) {
    if (headComplete_) return line.size();  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
        // A new head begins (after an interim 1xx one): "HTTP/1.1 200 OK".
        head_ = Head{};
        std::string_view rest = line.substr(std::min(line.size(), line.find(' ')));
        rest = trimmed(rest);
        const std::size_t blank = rest.find(' ');
        const std::string_view code = rest.substr(0, blank);
        const std::string_view reason = blank == std::string_view::npos ? "" : trimmed(rest.substr(blank));
        head_.status = 0;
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

size_t Exchange::takeBody(const char* data, size_t length) {
    const bool spillEmpty = spillTaken_ == spill_.size();
    const std::size_t direct = spillEmpty ? std::min(length, target_.size() - targetFilled_) : 0;
    const std::size_t rest = length - direct;
    if (rest > 0 && !spillEmpty && spill_.size() - spillTaken_ + rest > spillLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the data and hands it over again
    }
    if (direct > 0) {
        std::memcpy(target_.data() + targetFilled_, data, direct);
        targetFilled_ += direct;
    }
    if (spillEmpty) {
        spill_.clear();
        spillTaken_ = 0;
    }
    spill_.insert(spill_.end(), data + direct, data + length);
    return length;
}

void Exchange::noteFinished(CURLcode code) {
    finished_ = true;
    if (code == CURLE_OK) return;
    error_.code = code;
    error_.text = errorText_[0] != 0 ? errorText_ : curl_easy_strerror(code);
    long systemError = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &systemError);
    error_.systemError = static_cast<int>(systemError);
    error_.peer = peerOf(easy_.get());
    if (code == CURLE_COULDNT_RESOLVE_HOST) error_.lookupHost = hostOf(request_.url);
    if (code == CURLE_COULDNT_RESOLVE_PROXY) error_.lookupHost = hostOf(request_.proxy);
    if (error_.peer.empty()) error_.peer = authorityOf(request_.proxy.empty() ? request_.url : request_.proxy);
}

template <typename Ready>
bool Exchange::driveUntil(Ready ready) {
    while (!ready() && !finished_) {
        if (context_.stopped()) {
            error_.canceled = true;
            return false;
        }
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
            if (ready()) break;
        }
        int running = 0;
        const CURLMcode driven = curl_multi_perform(multi_.get(), &running);
        if (driven != CURLM_OK) {
            finished_ = true;
            error_.code = CURLE_FAILED_INIT;
            error_.text = curl_multi_strerror(driven);
            return false;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) noteFinished(message->data.result);
        }
        if (ready() || finished_) break;
        curl_multi_poll(multi_.get(), nullptr, 0, pollMilliseconds, nullptr);
    }
    return error_.code == CURLE_OK && !error_.canceled;
}

bool Exchange::awaitHead() {
    // A transfer may end badly after its head has come (a body cut short); that failure
    // belongs to the reading of the body.
    driveUntil([this] { return headComplete_; });
    if (headComplete_) return true;
    if (error_.code == CURLE_OK && !error_.canceled) {
        error_.code = CURLE_WEIRD_SERVER_REPLY;
        error_.text = "malformed HTTP response: the server sent no status line";
    }
    return false;
}

bool Exchange::bodyDecoded() const {
    if (!decodesBody_) return false;
    return std::any_of(head_.headers.begin(), head_.headers.end(), [](const Header& h) {
        return namesEqual(h.name, "Content-Encoding") && !namesEqual(h.value, "identity");
    });
}

Expected<std::size_t> Exchange::read(std::span<char> buffer) {
    if (buffer.empty()) return std::size_t{0};
    if (spillTaken_ < spill_.size()) {
        const std::size_t count = std::min(buffer.size(), spill_.size() - spillTaken_);
        std::memcpy(buffer.data(), spill_.data() + spillTaken_, count);
        spillTaken_ += count;
        return count;
    }
    if (error_.code != CURLE_OK || error_.canceled) {
        return Failure(classify(error_, request_.method, request_.url).text());
    }
    target_ = buffer;
    targetFilled_ = 0;
    const bool ok = driveUntil([this] { return targetFilled_ > 0; });
    const std::size_t count = targetFilled_;
    target_ = {};
    targetFilled_ = 0;
    // Bytes that arrived before the failure are handed over first; the failure follows.
    if (count > 0 || ok) return count;
    return Failure(classify(error_, request_.method, request_.url).text());
}

}  // namespace http::curl
