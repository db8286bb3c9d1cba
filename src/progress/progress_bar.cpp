/*
 * Wraps a byte reader so that reading moves a bar: successful reads add their byte count, and the
 * end of the data completes it.
 */
#include "progress/progress_bar.h"

namespace {

class CountingReader final : public ByteReader {
public:
    CountingReader(ProgressBar& bar, std::unique_ptr<ByteReader> inner) : bar_(bar), inner_(std::move(inner)) {}

    Expected<std::size_t> read(std::span<char> buffer) override {
        Expected<std::size_t> got = inner_->read(buffer);
        if (!got) return got;
        if (*got > 0) {
            bar_.increment(static_cast<std::int64_t>(*got));
        } else if (!buffer.empty()) {
            // Zero bytes for a non-empty buffer means the end; the count so far then becomes the
            // total.
            bar_.setTotal(0, true);
        }
        return got;
    }

    MaybeFailure close() override { return inner_->close(); }

private:
    // Not owned: the bar must outlive this reader.
    ProgressBar& bar_;
    std::unique_ptr<ByteReader> inner_;
};

}  // namespace

std::unique_ptr<ByteReader> ProgressBar::wrapReader(std::unique_ptr<ByteReader> reader) {
    if (!reader) return nullptr;
    return std::make_unique<CountingReader>(*this, std::move(reader));
}
