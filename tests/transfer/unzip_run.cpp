/*
 * Runs one extraction on its own thread while the calling thread checks that the wait group is
 * released within a minute. The error count and the log are taken over into the run's fields only
 * after that thread has been joined. The other two helpers open the archive and build the log
 * entry to expect for an unopened target.
 */
#include "transfer/unzip_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/wait_group.h"
#include "support/system_texts.h"
#include "transfer/unzip.h"

std::shared_ptr<platform::File> openedArchive(const std::string& path) {
    Expected<platform::File> file = platform::File::open(path, platform::OpenMode::readOnly);
    if (!file) {
        ADD_FAILURE() << file.failure().text();
        return nullptr;
    }
    return std::make_shared<platform::File>(std::move(*file));
}

std::string unopenedTargetEntry(const std::string& reason, const std::string& path) {
    const std::string notOpen = ": " + systemText(SystemError::notOpen);
    return "Error opening target: " + reason + ", " + path + "; Error copying file: write" + notOpen +
           "; Error closing: close" + notOpen + "\r\n";
}

void UnzipRun::run(const std::string& archive, const std::string& target, unsigned workers) {
    std::shared_ptr<platform::File> file = openedArchive(archive);
    if (!file) return;
    LogCapture capture;
    ErrorTally tally;
    tally.put(0);
    WaitGroup wg;
    wg.add(1);
    std::thread extraction([&] {
        if (workers == 0) {
            Unzip(file, target, bar, wg, binReady, tally);
        } else {
            Unzip(file, target, bar, wg, binReady, tally, workers);
        }
    });
    std::future<void> released = std::async(std::launch::async, [&] { wg.wait(); });
    waitGroupReleased = released.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    extraction.join();
    EXPECT_TRUE(waitGroupReleased);
    // The future of std::async blocks in its destructor until its task ends, so with the wait
    // group still held this function could not return.
    if (!waitGroupReleased) wg.done();  // lets the waiting task end
    errors = tally.take();
    log = capture.messages();
}
