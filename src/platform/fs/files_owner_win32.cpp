// windows.h before the security headers, which need its definitions.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/fs/file_handles_win32.h"
#include "platform/fs/files.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// Memory the security functions hand out, freed with LocalFree.
struct LocalMemory {
    void* memory = nullptr;
    ~LocalMemory() {
        if (memory != nullptr) ::LocalFree(memory);
    }
};

// The process's own account, as its token names it.
Expected<std::vector<BYTE>> installerAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return Failure("the installer's account: " + lastErrorText());
    }
    const Handle owned(token);
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        return Failure("the installer's account: " + lastErrorText());
    }
    return user;
}

std::string accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        return domainSize > 0 ? toUtf8(domain) + "\\" + toUtf8(name) : toUtf8(name);
    }
    LocalMemory text;
    wchar_t* sidText = nullptr;
    if (::ConvertSidToStringSidW(sid, &sidText)) {
        text.memory = sidText;
        return toUtf8(sidText);
    }
    return "an account the system cannot name";
}

}  // namespace

Expected<FileOwner> ownerOf(HANDLE handle, const std::string& path) {
    PSID owner = nullptr;
    LocalMemory descriptor;
    const DWORD error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                          nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(&descriptor.memory));
    if (error != ERROR_SUCCESS) return systemFailure("stat", path, error);
    Expected<std::vector<BYTE>> installer = installerAccount();
    if (!installer) return installer.failure();
    const PSID installerSid = reinterpret_cast<TOKEN_USER*>(installer->data())->User.Sid;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD administratorsSize = sizeof administrators;
    const bool isAdministrators =
        ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &administratorsSize) &&
        ::EqualSid(owner, administrators);
    return FileOwner{::EqualSid(owner, installerSid) || isAdministrators, accountName(owner)};
}

Expected<std::wstring> ownerOnlyAccess() {
    Expected<std::vector<BYTE>> installer = installerAccount();
    if (!installer) return installer.failure();
    wchar_t* sidText = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(installer->data())->User.Sid, &sidText)) {
        return Failure("the installer's account: " + lastErrorText());
    }
    const LocalMemory text{sidText};
    // Protected, so that nothing the parent grants (a Modify grant for every
    // authenticated user at the root of the system drive) is inherited.
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::wstring(sidText) + L")";
}

Expected<FileOwner> File::owner() const {
    if (!isOpen()) return systemFailure("stat", path_, ERROR_INVALID_HANDLE);
    return ownerOf(reinterpret_cast<HANDLE>(handle_), path_);
}

}  // namespace platform
