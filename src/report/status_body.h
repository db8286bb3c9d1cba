#pragma once
// The one-line JSON record of an install's outcome, posted to the status API.
#include <string>
#include <string_view>

struct StatusRecord {
    std::string name;
    std::string agency;
    std::string set;
    std::string status;
    std::string log;
};

// `value` as the contents of a JSON string: the quotation mark, the reverse solidus and
// the control characters U+0000 to U+001F escaped, each byte that is not part of
// well-formed UTF-8 written as the replacement character U+FFFD, escaped (a host name or
// an entity tag can hold such bytes, and a body that is not UTF-8 is not JSON), every
// other byte unchanged.
std::string escapeJsonString(std::string_view value);

// {"name": "...", "agency": "...", "set": "...", "status": "...", "log": "..."}: the members
// in that order, one blank after each colon and comma, no line break at the end.
std::string statusBody(const StatusRecord& record);
