#pragma once
// The temporary and the log folder, reached from the map folder's own handle and held for
// the run: the download and the daily log go into the folders checked here, whatever is
// put at their names later. A folder there that is not the installer's own (a link, a
// file, a folder that another account owns or may write in) is moved aside under a new
// name and a new one is made, so that nobody can take the download or the daily log, nor
// stop every install by planting something there. What is moved aside keeps everything in
// it; the clean-up at the end of an install removes a temporary folder moved aside, and
// keeps a log folder moved aside with the logs in it.
#include <string>
#include <vector>

#include "common/failure.h"
#include "installer/settings.h"
#include "platform/fs/folder_held.h"

struct HeldOwnFolders {
    platform::HeldFolder temp;
    platform::HeldFolder logs;
    std::vector<std::string> movedAside;  // one entry for the daily log about each folder moved aside
};

// The temporary folder is made owner-only; the log folder with the map folder's
// permissions less write for group and others. Fails, naming the folder and why, when
// one cannot be made or keeps being replaced by something that is not the installer's.
Expected<HeldOwnFolders> holdOwnFolders(const MapPaths& paths, unsigned mapFolderPermissions);
