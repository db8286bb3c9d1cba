#pragma once
// Extracts the dataset archive into the map folder, as the extraction task.
#include <string>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "progress/progress_bar.h"

// Writes every entry of `archive` under `target`, one at a time, refusing any entry whose
// path would leave `target`. Gives `binReady` once the last bin file is on disk (at once
// when there is none), moves `bar` once per entry, logs and counts each failure in
// `errors`, and releases one count of `wg` as the very last thing it does, whichever way
// it returns.
void Unzip(const std::string& archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors);
