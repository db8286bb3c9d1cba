// Throughput of Download: a body from a loopback server to a file, in MiB/s.
//
//   bench_download                 serves 1 GiB on loopback itself and downloads it
//   bench_download --serve         only serves: prints the URL and runs until Enter
//   bench_download URL [FILE]      downloads URL to FILE (kept), or to a file in $TMPDIR or
//                                  /tmp (removed)
//   bench_download --checksum [ROUNDS]
//                                  the download checked against the blob's MD5 beside the
//                                  same download unchecked, in interleaved rounds (5 by
//                                  default): 256 MiB from a server paced to 100 MiB/s, and
//                                  512 MiB from an unpaced one; prints medians and ratios
//
// To compare with curl on the same server, start `bench_download --serve` in one shell and
// run, in another, `bench_download URL /tmp/a.zip` and `curl -s -o /tmp/b.zip -w '%{speed_download}\n' URL`
// (curl prints bytes per second; divide by 1048576). Run each a few times; both write to
// the same disk, so the file system is part of either figure.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "http/client.h"
#include "platform/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_held.h"
#include "platform/fs/removal.h"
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

// Serves `size` bytes of patterned data at /body on a loopback port of its own, at most
// `mebibytesPerSecond` fast when that is not zero.
class BodyServer {
public:
    explicit BodyServer(std::size_t size = bodyBytes, double mebibytesPerSecond = 0)
        : size_(size), bytesPerSecond_(mebibytesPerSecond * 1024 * 1024), block_(1 << 20) {
        for (std::size_t i = 0; i < block_.size(); ++i) block_[i] = static_cast<char>(i * 31 % 253);
        server_.Get("/body", [this](const httplib::Request&, httplib::Response& response) {
            auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
            response.set_content_provider(
                size_, "application/octet-stream",
                [this, started](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (offset == 0) *started = std::chrono::steady_clock::now();
                    if (bytesPerSecond_ > 0) {
                        // Each piece leaves no earlier than the pace allows.
                        std::this_thread::sleep_until(
                            *started +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(offset) / bytesPerSecond_)));
                    }
                    const std::size_t start = offset % block_.size();
                    const std::size_t count = std::min({length, block_.size() - start, pieceBytes});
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

    // The MD5 of the body, as the blob's Content-MD5 would give it.
    platform::Md5Digest md5() const {
        platform::Md5 md5 = std::move(*platform::Md5::start());
        for (std::size_t offset = 0; offset < size_; offset += block_.size()) {
            md5.update(std::span<const char>(block_.data(), std::min(block_.size(), size_ - offset)));
        }
        return md5.finish();
    }

private:
    // Small pieces, so that a paced body flows evenly rather than in bursts.
    static constexpr std::size_t pieceBytes = 64 * 1024;
    std::size_t size_;
    double bytesPerSecond_;
    std::vector<char> block_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string defaultTarget() {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/bench-download.zip";
}

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;  // of the whole process: the server's threads are the same for both
};

std::optional<Timing> timedDownload(const std::string& url, const std::string& target, std::int64_t& bytes,
                                    const std::optional<platform::Md5Digest>& expectedMd5 = std::nullopt) {
    http::Client client(http::ClientOptions{});
    StopContext ctx;
    CountingBar bar;
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path where(target);
    Expected<platform::HeldFolder> folder = platform::HeldFolder::openTrusted(where.parent_path().string());
    if (!folder) {
        std::cerr << folder.failure().text() << "\n";
        return std::nullopt;
    }
    const Expected<platform::File> archive =
        Download(url, *folder, where.filename().string(), bar, client, ctx, expectedMd5);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!archive) {
        std::cerr << archive.failure().text() << "\n";
        return std::nullopt;
    }
    bytes = bar.count;
    return Timing{elapsed.count(), cpu};
}

int runDownload(const std::string& url, const std::string& target) {
    std::int64_t bytes = 0;
    const std::optional<Timing> timing = timedDownload(url, target, bytes);
    if (!timing) return 1;
    const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%.0f MiB in %.2f s: %.1f MiB/s\n", mebibytes, timing->seconds, mebibytes / timing->seconds);
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Unchecked and checked in turn, each round in the other order than the one before, so
// that neither always meets a warmer cache or a quieter machine.
int compareChecksum(const char* name, std::size_t size, double pace, int rounds, const std::string& target) {
    BodyServer server(size, pace);
    const platform::Md5Digest md5 = server.md5();
    std::vector<double> seconds[2];
    std::vector<double> cpu[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int checked = (round + turn) % 2;
            std::int64_t bytes = 0;
            const std::optional<Timing> timing =
                timedDownload(server.url(), target, bytes, checked ? std::optional(md5) : std::nullopt);
            if (!timing || bytes != static_cast<std::int64_t>(size)) return 1;
            seconds[checked].push_back(timing->seconds);
            cpu[checked].push_back(timing->cpuSeconds);
        }
    }
    const double mebibytes = static_cast<double>(size) / (1024.0 * 1024.0);
    for (int checked = 0; checked < 2; ++checked) {
        std::printf("| %s | %s | %.0f | %.2f | %.1f | %.3f | %.2f | %.3f |\n", name, checked ? "checked" : "unchecked",
                    mebibytes, median(seconds[checked]), mebibytes / median(seconds[checked]),
                    median(seconds[checked]) / median(seconds[0]), median(cpu[checked]),
                    median(cpu[checked]) / median(cpu[0]));
    }
    std::fflush(stdout);
    return 0;
}

int runChecksumComparison(int rounds, const std::string& target) {
    std::printf("%d rounds each; medians\n\n", rounds);
    std::printf("| server | download | MiB | s | MiB/s | x unchecked | CPU s | x unchecked |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    if (compareChecksum("paced to 100 MiB/s", 256u << 20, 100, rounds, target) != 0) return 1;
    return compareChecksum("unpaced", 512u << 20, 0, rounds, target);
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
    if (argc > 2 && first != "--checksum") return runDownload(first, argv[2]);
    const std::string target = defaultTarget();
    int status = 0;
    if (first == "--checksum") {
        status = runChecksumComparison(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, target);
    } else if (first.empty()) {
        BodyServer server;
        status = runDownload(server.url(), target);
    } else {
        status = runDownload(first, target);
    }
    platform::removeAll(target);
    return status;
}
