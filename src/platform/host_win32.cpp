#include <windows.h>

#include <string>

#include "platform/host.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

Expected<std::string> hostName() {
    // The DNS host name is the computer's name without its domain already.
    DWORD size = 0;
    ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !::GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
        return Failure("GetComputerNameEx: " + lastErrorText());
    }
    name.resize(size);
    return toUtf8(name);
}

}  // namespace platform
