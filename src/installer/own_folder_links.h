#pragma once
// The temporary and the log folder must be folders of the map folder itself: a link (a
// junction on Windows) in their place would take the download and the daily log wherever
// it points.
#include "common/failure.h"
#include "installer/settings.h"

// A failure naming the first of the two that is a link, none when neither is.
MaybeFailure linkedOwnFolder(const MapPaths& paths);
