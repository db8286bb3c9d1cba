/*
 * Stores a partial download's resume data as three text lines and reads them back strictly.
 * Writing and parsing share the key constants and the line order, so a change to one side needs
 * the same change in the other. Reading yields a record only when the name's kind, the size, the
 * layout and the values all pass.
 */
#include "transfer/partial_record.h"

#include <array>
#include <string_view>

#include "platform/fs/files.h"

namespace {

// A URL of a few hundred bytes, a validator and a number: anything longer is not ours.
constexpr std::size_t recordLimit = 16 * 1024;

constexpr std::string_view urlKey = "url=";
constexpr std::string_view validatorKey = "validator=";
constexpr std::string_view totalKey = "total=";

std::string recordText(const PartialRecord& record) {
    return std::string(urlKey) + record.url + "\n" + std::string(validatorKey) + record.body.validator + "\n" +
           std::string(totalKey) + std::to_string(record.body.total) + "\n";
}

// The value of the line that starts with `key` at the front of `text`, which loses that line.
std::optional<std::string_view> takeLine(std::string_view& text, std::string_view key) {
    // A line cut short before its newline is refused. In "total=500\n" `end` is 9 and the value is
    // the 3 characters from position 6. No key holds a newline, so a match puts `end` at or past
    // the key's length and the subtraction cannot wrap.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with(key)) return std::nullopt;
    const std::string_view value = text.substr(key.size(), end - key.size());
    text.remove_prefix(end + 1);
    return value;
}

std::optional<PartialRecord> parseRecord(std::string_view text) {
    const std::optional<std::string_view> url = takeLine(text, urlKey);
    const std::optional<std::string_view> validator = takeLine(text, validatorKey);
    const std::optional<std::string_view> total = takeLine(text, totalKey);
    // Text left after the third line refuses the whole record. A failed takeLine leaves `text` as
    // it was.
    if (!url || !validator || !total || !text.empty()) return std::nullopt;
    const std::optional<std::int64_t> length = parseCount(*total);
    if (url->empty() || !sendableValidator(*validator) || !length || *length <= 0) return std::nullopt;
    return PartialRecord{std::string(*url), ResumableBody{std::string(*validator), *length}};
}

}  // namespace

std::string partialRecordName(const std::string& zipTemp) { return zipTemp + ".resume"; }

MaybeFailure writePartialRecord(const platform::HeldFolder& folder, const std::string& name,
                                const PartialRecord& record) {
    MaybeFailure failure = [&]() -> MaybeFailure {
        Expected<platform::File> file =
            folder.openFile(name, platform::OpenMode::createTruncateWriteOnly, platform::FileSharing::readersOnly);
        if (!file) return file.failure();
        if (MaybeFailure written = file->writeAll(recordText(record))) return written;
        // A failed close counts as a failed write, so the record is removed then too.
        return file->close();
    }();
    // The removal's own result is dropped: the caller gets the failure that came first.
    if (failure) (void)removePartialRecord(folder, name);
    return failure;
}

std::optional<PartialRecord> readPartialRecord(const platform::HeldFolder& folder, const std::string& name) {
    if (platform::nameKind(folder.pathOf(name)) != platform::NameKind::soleFile) return std::nullopt;
    Expected<platform::File> file =
        folder.openFile(name, platform::OpenMode::readOnly, platform::FileSharing::readersOnly);
    if (!file) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        Expected<std::size_t> got = file->read(buffer);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        text.append(buffer.data(), *got);
        // Checked after each read, so `text` holds at most 16384 + 4096 = 20480 bytes.
        if (text.size() > recordLimit) return std::nullopt;
    }
    return parseRecord(text);
}

MaybeFailure removePartialRecord(const platform::HeldFolder& folder, const std::string& name) {
    return folder.removeFile(name);
}
