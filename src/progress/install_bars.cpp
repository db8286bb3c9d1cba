#include "progress/install_bars.h"

namespace {

constexpr auto trailingBlank = Alignment::alignedWithTrailingBlank;

constexpr const char* fileLabel = "Files:";
constexpr const char* sqlLabel = "SQL:";
constexpr const char* doneText = "done";

constexpr std::int64_t loadTasks = 11;
constexpr std::int64_t tablesAndIndexScript = 12;

BarOptions removedOnComplete() {
    BarOptions options;
    options.removeOnComplete = true;
    return options;
}

// The bar that takes over a line once its running bar has completed: "done" and nothing
// else in its completed form.
std::shared_ptr<ProgressBar> addFollowingBar(ProgressDisplay& pb, std::int64_t total, const char* label,
                                             const char* activity, const std::shared_ptr<ProgressBar>& runningBar) {
    return pb.addBar(total, BarOptions{.onCompleteBarText = "", .parkBehind = runningBar},
                     {nameField(label, trailingBlank), onComplete(nameField(activity, trailingBlank), doneText),
                      onComplete(elapsedField(Alignment::aligned), "")},
                     {onComplete(percentageField(Alignment::none), "")});
}

}  // namespace

std::shared_ptr<ProgressBar> initFile(ProgressDisplay& pb) {
    return pb.addBar(1, removedOnComplete(),
                     {nameField(fileLabel, trailingBlank), nameField("downloading", trailingBlank),
                      elapsedField(Alignment::aligned)},
                     {averageSpeedField(Alignment::none)});
}

std::shared_ptr<ProgressBar> updateFile(ProgressDisplay& pb, const std::shared_ptr<ProgressBar>& fb1) {
    return addFollowingBar(pb, 1, fileLabel, "extracting", fb1);
}

std::shared_ptr<ProgressBar> initSQL(ProgressDisplay& pb) {
    // The empty aligned field keeps the drawing in the column of the file line's, which
    // has an elapsed field there.
    return pb.addBar(
        loadTasks, removedOnComplete(),
        {nameField(sqlLabel, trailingBlank), nameField("waiting", trailingBlank), nameField("", Alignment::aligned)},
        {percentageField(Alignment::none)});
}

std::shared_ptr<ProgressBar> updateSQL(ProgressDisplay& pb, const std::shared_ptr<ProgressBar>& sb1) {
    return addFollowingBar(pb, tablesAndIndexScript, sqlLabel, "writing", sb1);
}
