// The status body built from any five texts is one line of JSON that a strict parser
// (which refuses bytes that are not UTF-8) reads back as the object with the members name,
// agency, set, status and log, in that order, holding exactly those texts where they are
// UTF-8; a text that is not holds the replacement character in place of its stray bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "report/status_body.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    StatusRecord record;
    record.name = input.ConsumeRandomLengthString();
    record.agency = input.ConsumeRandomLengthString();
    record.set = input.ConsumeRandomLengthString();
    record.status = input.ConsumeRandomLengthString();
    record.log = input.ConsumeRemainingBytesAsString();

    const std::string body = statusBody(record);
    require(body.find_first_of("\r\n") == std::string::npos);
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    require(parsed.is_object() && parsed.size() == 5);
    const char* const members[] = {"name", "agency", "set", "status", "log"};
    const std::string* const texts[] = {&record.name, &record.agency, &record.set, &record.status, &record.log};
    auto member = parsed.items().begin();
    for (std::size_t i = 0; i < 5; ++i, ++member) {
        require(member.key() == members[i]);
        require(member.value().is_string());
        const std::string value = member.value().get<std::string>();
        require(isUtf8(*texts[i]) ? value == *texts[i] : value.find("\xEF\xBF\xBD") != std::string::npos);
    }
    return 0;
}
