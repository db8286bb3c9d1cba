#include "transfer/partial_download.h"

#include <algorithm>
#include <vector>

#include "transfer/archive_checksum.h"

namespace {

// The copy goes through one buffer of this size, whatever the size of the archive.
constexpr std::size_t copyBufferBytes = 256 * 1024;

}  // namespace

PartialDownload::PartialDownload(const platform::HeldFolder& temp, std::string archive, std::string url,
                                 ProgressBar& bar, std::optional<platform::Md5Digest> expectedMd5)
    : temp_(temp),
      archive_(std::move(archive)),
      zipTemp_(archive_ + ".tmp"),
      recordName_(partialRecordName(zipTemp_)),
      url_(std::move(url)),
      bar_(bar),
      expectedMd5_(expectedMd5),
      file_(platform::File::unopened(temp_.pathOf(zipTemp_))) {}

std::optional<Continuation> PartialDownload::carriedOver() const {
    const std::optional<PartialRecord> record = readPartialRecord(temp_, recordName_);
    // Another URL is another version of the blob: its bytes never join these.
    if (!record || record->url != url_) return std::nullopt;
    if (platform::nameKind(temp_.pathOf(zipTemp_)) != platform::NameKind::soleFile) return std::nullopt;
    Expected<platform::File> partial =
        temp_.openFile(zipTemp_, platform::OpenMode::readOnly, platform::FileSharing::readersOnly);
    if (!partial) return std::nullopt;
    const Expected<std::uint64_t> size = partial->size();
    // A partial file as long as the body (or longer) cannot be told from a damaged one by
    // its length: it is fetched again.
    if (!size || *size == 0 || *size >= static_cast<std::uint64_t>(record->body.total)) return std::nullopt;
    return Continuation{record->body, static_cast<std::int64_t>(*size)};
}

MaybeFailure PartialDownload::startOver(std::int64_t declaredLength, const std::optional<ResumableBody>& resumable) {
    // The old record goes first: a run killed from here on never finds it beside new bytes.
    forgetRecord();
    if (platform::nameKind(temp_.pathOf(zipTemp_)) == platform::NameKind::linkOrHardLink) {
        if (MaybeFailure removed = temp_.removeFile(zipTemp_)) return removed;
    }
    if (MaybeFailure opened = openPartial(platform::OpenMode::createTruncateReadWrite)) return opened;
    if (size_ > 0) bar_.increment(-size_);
    size_ = 0;
    continued_ = false;
    bar_.setTotal(declaredLength, false);
    if (MaybeFailure hashing = startHashing()) return hashing;
    // Without its record the partial file is only fetched again: nothing is lost.
    if (resumable) (void)writePartialRecord(temp_, recordName_, PartialRecord{url_, *resumable});
    return std::nullopt;
}

MaybeFailure PartialDownload::continueAt(const Continuation& from) {
    continued_ = true;
    if (file_.isOpen()) return std::nullopt;
    if (MaybeFailure opened = openPartial(platform::OpenMode::appendReadWrite)) return opened;
    // The file may have changed since carriedOver() looked at it: only its first bytes up
    // to the offset asked for are the body's.
    const Expected<std::uint64_t> size = file_.size();
    if (!size) return size.failure();
    if (*size != static_cast<std::uint64_t>(from.offset)) {
        return Failure("open " + temp_.pathOf(zipTemp_) + ": changed while it was being continued");
    }
    size_ = from.offset;
    bar_.setTotal(from.body.total, false);
    bar_.increment(from.offset);
    if (MaybeFailure hashing = startHashing()) return hashing;
    return hashCarriedBytes(from.offset);
}

CopyOutcome PartialDownload::append(std::unique_ptr<ByteReader>& body) {
    body = bar_.wrapReader(std::move(body));
    if (md5_) body = std::make_unique<Md5Reader>(std::move(body), *md5_);
    std::vector<char> buffer(copyBufferBytes);
    CopyOutcome outcome = copyToFile(*body, file_, buffer);
    const Expected<std::uint64_t> size = file_.size();
    if (size) size_ = static_cast<std::int64_t>(*size);
    if (!size && !outcome.failure) outcome = CopyOutcome{size.failure(), false};
    return outcome;
}

void PartialDownload::forgetRecord() { (void)removePartialRecord(temp_, recordName_); }

Expected<platform::File> PartialDownload::finish() {
    if (md5_) {
        if (const platform::Md5Digest received = md5_->finish(); received != *expectedMd5_) {
            forgetRecord();
            (void)close();
            if (continued_) (void)temp_.removeFile(zipTemp_);
            return checksumMismatch(*expectedMd5_, received);
        }
    }
    // Renamed and handed over open: what was written and hashed is what is read.
    if (MaybeFailure renamed = temp_.renameOpenFile(file_, zipTemp_, archive_)) return *renamed;
    forgetRecord();
    return std::move(file_);
}

MaybeFailure PartialDownload::close() { return file_.isOpen() ? file_.close() : std::nullopt; }

MaybeFailure PartialDownload::openPartial(platform::OpenMode mode) {
    if (file_.isOpen()) (void)file_.close();
    Expected<platform::File> file = temp_.openFile(zipTemp_, mode, platform::FileSharing::readersOnly, 0666);
    if (!file) return file.failure();
    file_ = std::move(*file);
    return std::nullopt;
}

MaybeFailure PartialDownload::startHashing() {
    md5_.reset();
    if (!expectedMd5_) return std::nullopt;
    Expected<platform::Md5> started = platform::Md5::start();
    if (!started) return started.failure();
    md5_.emplace(std::move(*started));
    return std::nullopt;
}

MaybeFailure PartialDownload::hashCarriedBytes(std::int64_t count) {
    if (!md5_) return std::nullopt;
    std::vector<char> buffer(copyBufferBytes);
    for (std::uint64_t offset = 0; offset < static_cast<std::uint64_t>(count);) {
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), static_cast<std::uint64_t>(count) - offset);
        Expected<std::size_t> got = file_.readAt(std::span<char>(buffer.data(), want), offset);
        if (!got) return got.failure();
        if (*got == 0) return Failure("read " + temp_.pathOf(zipTemp_) + ": ended before the bytes it held");
        md5_->add(std::span<const char>(buffer.data(), *got));
        offset += *got;
    }
    return std::nullopt;
}
