/*
 * Runs azurite-blob from the source tree's npm folder as a child process, on a free loopback port
 * and with a random account key handed over in AZURITE_ACCOUNTS. The constructor returns only once
 * the port accepts connections, so publish() can pass the same endpoint, account and key to the
 * blob-publish script straight away.
 */
#include "support/azurite.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace {

std::string randomKey() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device random;
    std::string key;
    // 43 characters of 6 bits carry 258 bits, enough for 32 bytes (256 bits); the "=" then fills
    // the last group of four, 44 characters in all.
    for (int i = 0; i < 43; ++i) key.push_back(alphabet[random() % 64]);
    return key + "=";  // 32 bytes in Base64
}

}  // namespace

BlobEmulator::BlobEmulator() : port_(freeLoopbackPort()), key_(randomKey()) {
    const std::string emulator = std::string(INSTALLER_SOURCE_DIR) + "/.deps/npm/node_modules/.bin/azurite-blob";
    endpoint_ = "http://127.0.0.1:" + std::to_string(port_) + "/" + account_;
    // server_ is the last member, so it is destroyed first: the emulator has ended before folder_,
    // which holds its data and log, goes away.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{emulator, "--blobHost", "127.0.0.1", "--blobPort", std::to_string(port_), "--location",
                                 folder_ / "data", "--silent", "--skipApiVersionCheck", "--disableProductStyleUrl"},
        std::map<std::string, std::string>{{"AZURITE_ACCOUNTS", account_ + ":" + key_}}, folder_ / "emulator.log");
    // If this throws, the members already built are still destroyed, which ends the child.
    if (!waitForLoopbackPort(port_, 30)) {
        throw std::runtime_error("the blob emulator did not start (run scripts/setup): " +
                                 readTextFile(folder_ / "emulator.log"));
    }
}

void BlobEmulator::publish(const std::string& path, const std::string& container, const std::string& name) const {
    // Single quotes keep the shell from splitting or expanding a value, so no value may contain a
    // single quote itself.
    const std::string command = std::string(INSTALLER_SOURCE_DIR) + "/scripts/blob-publish '" + endpoint_ + "' '" +
                                account_ + "' '" + key_ + "' '" + container + "' '" + path + "' '" + name +
                                "' > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("publishing " + path + " failed");
}
