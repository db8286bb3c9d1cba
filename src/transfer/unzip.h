#pragma once
// Extracts the dataset archive into the map folder, as the extraction task.
#include <memory>
#include <string>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "platform/fs/files.h"
#include "progress/progress_bar.h"

// Writes every entry of `archive`, an open file read at explicit offsets only (it may be
// shared), under `target`, refusing any entry whose path would
// leave `target`. Gives `binReady` once every bin file is on disk and closed (at once
// when there is none), moves `bar` once per entry (a file entry when its writing begins),
// logs each failure in archive order and counts it in `errors`, and releases one count
// of `wg` as the very last thing it does, whichever way it returns, once every file is
// closed. File entries are written by one worker per hardware thread.
void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors);

// The same with `workers` workers; one writes every entry in order on the calling thread.
void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors, unsigned workers);
