/*
 * Computes MD5 through Windows CNG. Starting opens the algorithm provider, asks how much working
 * memory a hash needs, allocates it and creates the hash in it; each step needs the result of the
 * one before. Bytes are then fed in pieces and the digest is taken once at the end. State owns
 * both handles and the memory, so a start that fails half-way releases just what it had obtained.
 */
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/digest.h"

namespace platform {

namespace {

// NTSTATUS is signed: errors and warnings have the top bit set, so 0xC0000022 is negative and
// counts as failed.
bool succeeded(NTSTATUS status) { return status >= 0; }

Failure cngFailure(const char* call, NTSTATUS status) {
    // Not wsprintfA: that is user32's, and a process with user32 hears of no log-off.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return Failure(std::string("MD5: ") + call + " failed with status " + code);
}

}  // namespace

struct Md5::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> hashObject;  // the hash's working memory, owned here

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The hash goes before its provider, and both before hashObject, which is freed only after
    // this body has run.
    ~State() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
        if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Expected<Md5> Md5::start() {
    auto state = std::make_unique<State>();
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0);
    if (!succeeded(status)) return cngFailure("BCryptOpenAlgorithmProvider", status);
    DWORD objectSize = 0;
    ULONG written = 0;
    status = ::BCryptGetProperty(state->algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                 sizeof objectSize, &written, 0);
    if (!succeeded(status)) return cngFailure("BCryptGetProperty", status);
    // Sized before the hash is created and not resized afterwards, since CNG keeps using this
    // address.
    state->hashObject.resize(objectSize);
    status = ::BCryptCreateHash(state->algorithm, &state->hash, state->hashObject.data(), objectSize, nullptr, 0, 0);
    if (!succeeded(status)) return cngFailure("BCryptCreateHash", status);
    return Md5(std::move(state));
}

Md5::Md5(std::unique_ptr<State> state) : state_(std::move(state)) {}
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
Md5::~Md5() = default;

void Md5::update(std::span<const char> bytes) {
    // BCryptHashData takes a ULONG count: larger spans go in pieces.
    constexpr std::size_t largestPiece = 1u << 30;
    while (!bytes.empty()) {
        // For example, 2.5 GiB goes in as pieces of 1 GiB, 1 GiB and 0.5 GiB.
        const std::size_t piece = bytes.size() < largestPiece ? bytes.size() : largestPiece;
        (void)::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                               static_cast<ULONG>(piece), 0);
        bytes = bytes.subspan(piece);
    }
}

Md5Digest Md5::finish() {
    Md5Digest digest{};
    (void)::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}

}  // namespace platform
