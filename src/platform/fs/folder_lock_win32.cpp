#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/fs/brief_retry.h"
#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folder_lock.h"

namespace platform {

namespace {

// Full access for the file's owner, SYSTEM and Administrators, and for nobody else; not
// inherited from the map folder, whose access list on a default system drive lets every
// signed-in user change the files in it. Whoever can open the file at all could hold it
// open and so stop every install.
constexpr wchar_t ownerOnlyAccess[] = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)";

struct LocalFreeing {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeing>;

// None when the system cannot make it: the lock then works with the folder's access list.
SecurityDescriptor ownerOnlyDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(ownerOnlyAccess, SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return nullptr;
    }
    return SecurityDescriptor(descriptor);
}

// Puts an existing lock file back to the owner-only access list, through the open handle.
// Best effort: a file whose access list this account may not change is still locked.
void makeOwnerOnly(HANDLE file, PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL access = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted) || !present) return;
    ::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, access, nullptr);
}

}  // namespace

Expected<FolderLock> FolderLock::take(const std::string& path) {
    const SecurityDescriptor descriptor = ownerOnlyDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    const auto open = [&](DWORD access) {
        // Opened without any sharing: while it is open, no other process can open it at all.
        return Handle(::CreateFileW(apiPath(path).c_str(), access, 0, &attributes, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    // A search indexer or a scanner that has it open for a moment refuses the open the
    // same way as another install would: a brief wait tells the two apart.
    Handle file;
    bool existed = false;
    BriefHoldBudget budget;
    const DWORD error = retryBriefly(
        [&] {
            file = open(GENERIC_READ | GENERIC_WRITE | WRITE_DAC);
            if (!file && ::GetLastError() == ERROR_ACCESS_DENIED) file = open(GENERIC_READ | GENERIC_WRITE);
            const DWORD outcome = ::GetLastError();
            existed = file && outcome == ERROR_ALREADY_EXISTS;
            return file ? DWORD{ERROR_SUCCESS} : outcome;
        },
        [](DWORD code) { return code == ERROR_SHARING_VIOLATION; }, budget);
    if (error != ERROR_SUCCESS) return systemFailure("lock", path, error);
    Expected<OpenFileFacts> facts = factsOf(file.get(), path);
    if (!facts) return facts.failure();
    if (isReparsePoint(facts->attributes)) return refusal("lock", path, "a link, not followed");
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || isFolder(facts->attributes)) {
        return refusal("lock", path, "not a regular file");
    }
    if (facts->links > 1) return refusal("lock", path, "a file with more than one name, not used");
    if (existed && descriptor) makeOwnerOnly(file.get(), descriptor.get());
    return FolderLock(reinterpret_cast<std::intptr_t>(file.release()));
}

FolderLock::~FolderLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
