/*
 * Writes timestamped entries to one process-wide destination: standard error at first, the daily
 * log after logToFile, and nowhere after closeLogFile. One mutex guards the destination, the file
 * and the note that a write failure was told, so that threads can log while start-up switches or
 * closes the log.
 */
#include "log/logger.h"

#include <cstdio>
#include <mutex>

#include "console/console_text.h"
#include "platform/console.h"

namespace {

enum class Output { standardError, dailyLog, closed };

struct Logger {
    std::mutex mutex;
    Output output = Output::standardError;
    platform::File dailyLog;
    bool failureTold = false;
};

Logger& processLogger() {
    // Built on the first call, so logging works however early it starts; the language makes that
    // first call safe between threads.
    static Logger logger;
    return logger;
}

}  // namespace

std::string formatLogEntry(const platform::LocalTime& when, std::string_view message) {
    char prefix[32];
    // The prefix is 20 characters for a four-digit year, as in "2024/03/05 07:08:09 ".
    std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", when.year, when.month, when.day, when.hour,
                  when.minute, when.second);
    std::string entry(prefix);
    entry.append(message);
    // The prefix keeps the entry from being empty, so back() is valid even for an empty message. A
    // message ending in "\r\n" gets no second line end.
    if (entry.back() != '\n') entry.push_back('\n');
    return entry;
}

void logEntry(std::string_view message) {
    // Stamped before the lock is taken, so entries of two threads may land slightly out of time
    // order.
    const std::string entry = formatLogEntry(platform::localNow(), message);
    Logger& logger = processLogger();
    MaybeFailure firstFailure;
    {
        std::lock_guard lock(logger.mutex);
        switch (logger.output) {
            case Output::standardError:
                platform::writeErr(entry);
                break;
            case Output::dailyLog:
                // Only the first failure since logToFile is told; later ones would flood the
                // console.
                if (MaybeFailure failure = logger.dailyLog.appendWhole(entry); failure && !logger.failureTold) {
                    logger.failureTold = true;
                    firstFailure = std::move(failure);
                }
                break;
            case Output::closed:
                break;
        }
    }
    // Outside the lock: the console text waits for the progress display.
    if (firstFailure)
        printText("The daily log could not be written, entries are missing from it: " + firstFailure->text() + "\n");
}

bool logReachesConsole() {
    Logger& logger = processLogger();
    std::lock_guard lock(logger.mutex);
    return logger.output == Output::standardError;
}

void logToFile(platform::File dailyLog) {
    Logger& logger = processLogger();
    std::lock_guard lock(logger.mutex);
    logger.dailyLog = std::move(dailyLog);
    logger.output = Output::dailyLog;
    logger.failureTold = false;
}

void closeLogFile() {
    Logger& logger = processLogger();
    std::lock_guard lock(logger.mutex);
    // Closed only if it was in use. Entries that a still running install thread logs after this
    // are dropped.
    if (logger.output == Output::dailyLog) (void)logger.dailyLog.close();
    logger.output = Output::closed;
}
