#pragma once
// The four bars of an install: the file line (download, then extraction) and, in MOBILE
// builds, the SQL line (waiting for the loads to start, then writing).
#include <memory>

#include "progress/display.h"

// The download bar: total 1 until the download knows the archive's size.
std::shared_ptr<ProgressBar> initFile(ProgressDisplay& pb);
// The extraction bar, parked behind `fb1` (shown at once when there is none).
std::shared_ptr<ProgressBar> updateFile(ProgressDisplay& pb, const std::shared_ptr<ProgressBar>& fb1);
// The SQL waiting bar: one count per load task started, eleven in all.
std::shared_ptr<ProgressBar> initSQL(ProgressDisplay& pb);
// The SQL writing bar, parked behind `sb1`: one count per table loaded, one for the index
// script.
std::shared_ptr<ProgressBar> updateSQL(ProgressDisplay& pb, const std::shared_ptr<ProgressBar>& sb1);
