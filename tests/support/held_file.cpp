/*
 * Starts the file holder as a child process and polls until the ready path handed to it exists.
 */
#include "support/held_file.h"

#include <chrono>
#include <thread>

HeldFile::HeldFile(const std::string& path, DeleteSharing sharing) {
    const std::string ready = folder_ / "ready";
    holder_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{INSTALLER_FILE_HOLDER_PROGRAM, path,
                                 sharing == DeleteSharing::shared ? "share-delete" : "no-share-delete", ready},
        std::map<std::string, std::string>{}, folder_ / "holder.log");
    // A generous bound: a process start under Wine on a busy machine takes seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Without a ready file the loop gives up at the deadline and leaves held_ false, with no
    // exception, so a test has to check held().
    while (!(held_ = pathExists(ready)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
