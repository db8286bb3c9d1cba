#pragma once
// The extraction task as the install task sees it: started once, waited for until the
// bin files are on disk or it has returned without them, and joined. It is joined at the
// latest when this object goes, so that no way out of the install task can leave the
// task running (or end the process for a thread never joined).
#include <functional>
#include <thread>

#include "common/one_shot_signal.h"
#include "common/wait_group.h"

class ExtractionHandOff {
public:
    // `zipwg` is the extraction wait, `binReady` the bins-ready signal that only the
    // extraction task gives; both outlive this object.
    ExtractionHandOff(WaitGroup& zipwg, OneShotSignal& binReady);
    // Waits for the extraction task to return, if it was started.
    ~ExtractionHandOff();
    ExtractionHandOff(const ExtractionHandOff&) = delete;
    ExtractionHandOff& operator=(const ExtractionHandOff&) = delete;

    // Raises `zipwg` by 2 and runs `unzip` as the extraction task, once; `unzip` releases
    // one count of `zipwg` as the last thing it does, as Unzip does.
    void start(std::function<void()> unzip);
    // Waits for the bins-ready signal, or for the extraction task to return without it,
    // whichever comes first; then releases the install task's count of `zipwg`. True when
    // the signal was given. Called once, after start.
    bool waitForBins();
    // Waits until the extraction task has returned.
    void join();

private:
    WaitGroup& zipwg_;
    OneShotSignal& binReady_;
    OneShotSignal returned_;
    // Given by bins-ready or by the return, whichever comes first. Both forward to it:
    // it lives as long as the task that gives them may run.
    OneShotSignal binsOrReturn_;
    std::thread task_;
};
