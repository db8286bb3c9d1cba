#pragma once
// A file that another program holds open, as an on-access scanner or a search indexer
// does: a real child process (the file holder) that keeps it open until the test ends.
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"

enum class DeleteSharing { shared, notShared };

class HeldFile {
public:
    // Returns once the holder has the file open.
    HeldFile(const std::string& path, DeleteSharing sharing);

    bool held() const { return held_; }

private:
    TempFolder folder_;  // the holder's ready mark and log
    std::unique_ptr<ChildProcess> holder_;
    bool held_ = false;
};
