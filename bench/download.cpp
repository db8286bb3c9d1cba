// Throughput of Download: a 1 GiB body from a loopback server to a file, in MiB/s.
//
//   bench_download                 serves 1 GiB on loopback itself and downloads it
//   bench_download --serve         only serves: prints the URL and runs until Enter
//   bench_download URL [FILE]      downloads URL to FILE (kept), or to a file in $TMPDIR or
//                                  /tmp (removed)
//
// To compare with curl on the same server, start `bench_download --serve` in one shell and
// run, in another, `bench_download URL /tmp/a.zip` and `curl -s -o /tmp/b.zip -w '%{speed_download}\n' URL`
// (curl prints bytes per second; divide by 1048576). Run each a few times; both write to
// the same disk, so the file system is part of either figure.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "platform/files.h"
#include "platform/removal.h"
#include "http/client.h"
#include "transfer/download.h"

namespace {

constexpr std::size_t bodyBytes = std::size_t{1} << 30;

// A bar that only counts: the display is not what is measured.
class CountingBar final : public ProgressBar {
public:
    void setTotal(std::int64_t, bool) override {}
    void increment(std::int64_t n) override { count += n; }
    void abort(bool) override {}
    std::int64_t count = 0;
};

// Serves bodyBytes of patterned data at /body on a loopback port of its own.
class BodyServer {
public:
    BodyServer() : block_(1 << 20) {
        for (std::size_t i = 0; i < block_.size(); ++i) block_[i] = static_cast<char>(i * 31 % 253);
        server_.Get("/body", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(bodyBytes, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              const std::size_t start = offset % block_.size();
                                              const std::size_t count = std::min(length, block_.size() - start);
                                              return sink.write(block_.data() + start, count);
                                          });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BodyServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/body"; }

private:
    std::vector<char> block_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string defaultTarget() {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/bench-download.zip";
}

int runDownload(const std::string& url, const std::string& target) {
    http::Client client(http::ClientOptions{});
    StopContext ctx;
    CountingBar bar;
    const auto start = std::chrono::steady_clock::now();
    const MaybeFailure failure = Download(url, target, bar, client, ctx);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (failure) {
        std::cerr << failure->text() << "\n";
        return 1;
    }
    const double mebibytes = static_cast<double>(bar.count) / (1024.0 * 1024.0);
    std::printf("%.0f MiB in %.2f s: %.1f MiB/s\n", mebibytes, elapsed.count(), mebibytes / elapsed.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--serve") {
        BodyServer server;
        std::printf("%s\nPress Enter to stop.\n", server.url().c_str());
        std::fflush(stdout);
        std::getchar();
        return 0;
    }
    if (argc > 2) return runDownload(first, argv[2]);
    const std::string target = defaultTarget();
    int status = 0;
    if (first.empty()) {
        BodyServer server;
        status = runDownload(server.url(), target);
    } else {
        status = runDownload(first, target);
    }
    platform::removeAll(target);
    return status;
}
