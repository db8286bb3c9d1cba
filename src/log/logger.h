#pragma once
// The process-wide logger. Every entry is "YYYY/MM/DD HH:MM:SS message", with a line
// feed added unless the message ends with one, written whole under the logger's lock, so
// entries of concurrent tasks never mix. It writes to standard error until start-up hands
// it the daily log, and to the daily log only from then on. An entry that the daily log
// cannot take (a full disk) is left out whole, never in part, so that the log never ends
// in a torn entry; the first such failure is told once on the console, since nothing else
// would show that entries are missing.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/fs/files.h"

std::string formatLogEntry(const platform::LocalTime& when, std::string_view message);

// Appends one entry.
void logEntry(std::string_view message);
// True while entries go to standard error, before the daily log is handed over.
bool logReachesConsole();

// Sends every later entry to `dailyLog` instead of standard error; its first failure
// will be told on the console.
void logToFile(platform::File dailyLog);
// Closes the daily log (at shutdown); later entries are dropped.
void closeLogFile();
