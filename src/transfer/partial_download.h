#pragma once
// The partial file of one download and everything that goes with it: the bytes on disk,
// their MD5 so far, the bar's count and the record that lets a later run continue. The
// partial file is opened in one place (openPartial) and gets the archive's name in one
// place (finish).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/digest.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_held.h"
#include "progress/progress_bar.h"
#include "transfer/background_md5.h"
#include "transfer/partial_record.h"
#include "transfer/range_answer.h"
#include "transfer/stream_copy.h"

// The rest of a body to ask for: from byte `offset` of `body` on.
struct Continuation {
    ResumableBody body;
    std::int64_t offset = 0;
};

class PartialDownload {
public:
    // The partial file of `archive` in `temp`, fetched from the download URL `url`.
    PartialDownload(const platform::HeldFolder& temp, std::string archive, std::string url, ProgressBar& bar,
                    std::optional<platform::Md5Digest> expectedMd5);

    // What an earlier run left that this one may continue: nothing unless the record names
    // this URL, neither file is a link or has other names, and the partial file holds some
    // but not all of the body. Touches no file.
    std::optional<Continuation> carriedOver() const;

    // A 200's body begins: the partial file is created empty (a link or another name in
    // its place is removed first, never written through), the bar goes back to zero with
    // the declared length as its total, the MD5 starts afresh, and the record is written
    // for a body that can be continued (else removed).
    MaybeFailure startOver(std::int64_t declaredLength, const std::optional<ResumableBody>& resumable);

    // A 206 continues the body at `from.offset`. An earlier run's partial file is opened
    // here, its bytes counted on the bar and hashed first; in the same run the open file
    // simply goes on.
    MaybeFailure continueAt(const Continuation& from);

    // Appends `body` to the partial file, counting it on the bar and hashing it.
    CopyOutcome append(std::unique_ptr<ByteReader>& body);

    // The bytes of the body in the partial file.
    std::int64_t size() const { return size_; }

    // Keeps a later run from continuing this partial file: its peer answered in a way
    // that does not fit it.
    void forgetRecord();

    // Proves the partial file against the expected MD5, gives it the archive's name while
    // it is open and hands it over. A continued body that fails the proof is removed with
    // its record, so that the next run starts clean.
    Expected<platform::File> finish();

    // Closes the partial file after a failed transfer; it stays on disk with its record.
    MaybeFailure close();

private:
    MaybeFailure openPartial(platform::OpenMode mode);
    MaybeFailure startHashing();
    MaybeFailure hashCarriedBytes(std::int64_t count);

    const platform::HeldFolder& temp_;
    const std::string archive_;
    const std::string zipTemp_;
    const std::string recordName_;
    const std::string url_;
    ProgressBar& bar_;
    const std::optional<platform::Md5Digest> expectedMd5_;
    platform::File file_;
    std::int64_t size_ = 0;
    bool continued_ = false;  // bytes of the body came in more than one answer
    std::optional<BackgroundMd5> md5_;
};
