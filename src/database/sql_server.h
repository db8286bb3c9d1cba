#pragma once
// What every tool run against the local instance shares.
#include <string>

namespace sql_server {

// The SQLEXPRESS instance of this computer, in the tools' instance syntax (the
// backslash belongs to the server name; it is no path).
inline std::string localInstance(const std::string& host) { return host + "\\SQLEXPRESS"; }

// Seconds a tool may take to log in.
inline const std::string loginTimeout = "60";

}  // namespace sql_server
