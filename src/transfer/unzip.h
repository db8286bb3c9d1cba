#pragma once
// Extracts the dataset archive into the map folder, as the extraction task.
#include <memory>
#include <string>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "platform/fs/files.h"
#include "progress/progress_bar.h"

// The threads that close the extraction's written files (see closer_pool.h). A real-time
// scanner inspects each new file in the close, and most of that is its CPU time: on a
// workstation of four to eight cores, closes beyond a few per core only queue inside the
// scanner, so more threads buy little there. But part of a scanned close is waiting (for
// the scanner's service, for the file read back), and a closer with nothing to close only
// sleeps. Sixteen leave room above the eight-fold overlap the tiles need (a sleep of 5 ms
// in each close is overlapped 26-fold, bench/README), and keep the open files bounded.
inline constexpr unsigned fileClosers = 16;

// Writes every entry of `archive`, an open file read at explicit offsets only (it may be
// shared), under `target`, refusing any entry whose path would
// leave `target`. Gives `binReady` once every bin file is on disk and closed (at once
// when there is none), moves `bar` once per entry (a file entry when its writing begins),
// logs each failure in archive order and counts it in `errors`, and releases one count
// of `wg` as the very last thing it does, whichever way it returns, once every file is
// closed. File entries are written by one worker per hardware thread and closed by
// fileClosers closing threads.
void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors);

// The same with `workers` workers; one writes every entry in order on the calling thread
// (the closing threads still close the files).
void Unzip(std::shared_ptr<platform::File> archive, const std::string& target, ProgressBar& bar, WaitGroup& wg,
           OneShotSignal& binReady, ErrorTally& errors, unsigned workers);
