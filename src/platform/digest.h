#pragma once
// MD5 from the system's own crypto library (OpenSSL on POSIX, CNG on Windows): used only
// to compare an archive with the checksum its blob carries, never for anything secret.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "common/failure.h"

namespace platform {

using Md5Digest = std::array<std::uint8_t, 16>;

// A running MD5 over bytes fed in pieces.
class Md5 {
public:
    // Fails only when the system's crypto library cannot give an MD5 at all.
    static Expected<Md5> start();

    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;
    ~Md5();

    void update(std::span<const char> bytes);
    // The digest of everything fed so far; the hash takes no more bytes afterwards.
    Md5Digest finish();

private:
    struct State;
    explicit Md5(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
