/*
 * Builds the run summary from the times the stages left behind. A stage's time is an optional that
 * StageTimer fills on leaving its scope, so an empty one means the stage never got that far and is
 * written as "none". The parts are joined in a fixed order, with the table loads and the exit
 * status left out where they do not apply.
 */
#include "installer/run_summary.h"

#include <cstdio>

namespace {

double secondsOf(StageClock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string secondsText(StageClock::duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", secondsOf(duration));
    return text;
}

std::string downloadText(const StageTimes& times) {
    if (!times.download) return "download none (archive found locally)";
    std::string text = "download ";
    // The size is asked for separately after the download, so the time can be known without it.
    if (!times.downloadedBytes) return text + "in " + secondsText(*times.download);
    text += std::to_string(*times.downloadedBytes) + " bytes in " + secondsText(*times.download);
    // A download that took no measurable time has no rate worth giving.
    const double seconds = secondsOf(*times.download);
    if (seconds < 0.001) return text;
    char rate[48];
    // For example, 52428800 bytes in 20 s are 2621440 bytes a second, shown as 2.50 MiB/s.
    std::snprintf(rate, sizeof rate, " (%.2f MiB/s)",
                  static_cast<double>(*times.downloadedBytes) / seconds / 1048576.0);
    return text + rate;
}

std::string optionalSecondsText(const std::optional<StageClock::duration>& duration) {
    return duration ? secondsText(*duration) : "none";
}

}  // namespace

std::string runSummaryEntry(const RunSummary& summary) {
    std::string text =
        "Run summary: " + downloadText(summary.times) + ", extraction " + optionalSecondsText(summary.times.extraction);
    if (summary.hasDatabaseStage) text += ", table loads " + optionalSecondsText(summary.times.tableLoads);
    text += ", clean-up and status report " + optionalSecondsText(summary.times.cleanUpAndReport) + ", whole run " +
            secondsText(summary.wholeRun) + ", " + std::to_string(summary.errors) + " errors";
    if (summary.exitStatus) text += ", exit status " + std::to_string(*summary.exitStatus);
    return text + "\r\n";
}
