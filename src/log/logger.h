#pragma once
// The process-wide logger. Every entry is "YYYY/MM/DD HH:MM:SS message", with a line
// feed added unless the message ends with one, written whole with one write under the
// logger's lock, so entries of concurrent tasks never mix. It writes to standard error
// until start-up hands it the daily log, and to the daily log only from then on.
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

std::string formatLogEntry(const platform::LocalTime& when, std::string_view message);

// Appends one entry.
void logEntry(std::string_view message);

// Sends every later entry to `dailyLog` instead of standard error.
void logToFile(platform::File dailyLog);
// Closes the daily log (at shutdown); later entries are dropped.
void closeLogFile();
