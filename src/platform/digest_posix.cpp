/*
 * Computes MD5 through OpenSSL's EVP interface. A context is created and initialised before an Md5
 * exists, so feeding and finishing start from a ready one, and it is freed together with the State
 * that owns it.
 */
#include <openssl/evp.h>

#include "platform/digest.h"

namespace platform {

struct Md5::State {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context;
};

Expected<Md5> Md5::start() {
    auto state = std::make_unique<State>();
    state->context.reset(EVP_MD_CTX_new());
    if (!state->context || EVP_DigestInit_ex(state->context.get(), EVP_md5(), nullptr) != 1) {
        return Failure("MD5: the crypto library offers no MD5");
    }
    return Md5(std::move(state));
}

Md5::Md5(std::unique_ptr<State> state) : state_(std::move(state)) {}
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
Md5::~Md5() = default;

void Md5::update(std::span<const char> bytes) {
    // Cannot fail for MD5 once initialised: the update only buffers and compresses.
    (void)EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

Md5Digest Md5::finish() {
    Md5Digest digest{};
    unsigned length = 0;
    (void)EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length);
    return digest;
}

}  // namespace platform
