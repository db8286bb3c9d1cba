#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "common/std_regex.h"
#include "log/logger.h"
#include "support/log_capture.h"
#include "support/stdout_capture.h"

TEST(Logger, FormatsTheDateAndTimePrefixAndAddsALineFeedOnlyWhenMissing) {
    const platform::LocalTime when{2024, 3, 5, 7, 8, 9};
    struct Case {
        const char* message;
        const char* entry;
    } cases[] = {
        {"Please contact your System Administrator", "2024/03/05 07:08:09 Please contact your System Administrator\n"},
        {"Unzip Started\r\n", "2024/03/05 07:08:09 Unzip Started\r\n"},
        {"Url: x\n", "2024/03/05 07:08:09 Url: x\n"},
        {"", "2024/03/05 07:08:09 \n"},
        {"100% done", "2024/03/05 07:08:09 100% done\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatLogEntry(when, c.message), c.entry) << c.message;
}

TEST(Logger, EntriesOfConcurrentTasksNeverMix) {
    LogCapture capture;
    const std::string body(300, 'x');
    std::vector<std::thread> writers;
    for (int task = 0; task < 8; ++task) {
        writers.emplace_back([&, task] {
            for (int i = 0; i < 100; ++i) logEntry("task " + std::to_string(task) + " " + body + "\r\n");
        });
    }
    for (auto& writer : writers) writer.join();
    const std::regex entry(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} task \d x{300}\r)");
    const std::vector<std::string> messages = capture.messages();
    ASSERT_EQ(messages.size(), 800u);
    std::istringstream lines(capture.text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, entry)) << line;
        ++count;
    }
    EXPECT_EQ(count, 800);
}

TEST(Logger, AppendsToAnExistingDailyLog) {
    TempFolder folder;
    const std::string path = folder / "2024-03-05.log";
    writeTextFile(path, "earlier run\n");
    for (const char* message : {"first run", "second run"}) {
        Expected<platform::File> file = platform::File::open(path, platform::OpenMode::appendReadWrite, 0666);
        ASSERT_TRUE(file.ok());
        logToFile(std::move(*file));
        logEntry(message);
        closeLogFile();
    }
    const std::string text = readTextFile(path);
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
    EXPECT_LT(text.find("first run"), text.find("second run"));
    EXPECT_NE(text.find("second run"), std::string::npos);
}

TEST(Logger, ADailyLogThatCannotBeWrittenIsToldOnceOnTheConsole) {
    TempFolder folder;
    const std::string path = folder / "unwritable.log";
    writeTextFile(path, "");
    Expected<platform::File> readOnly = platform::File::open(path, platform::OpenMode::readOnly);
    ASSERT_TRUE(readOnly) << readOnly.failure().text();
    StdoutCapture console;
    // A daily log opened for reading only fails every write, as a full disk would.
    logToFile(std::move(*readOnly));
    EXPECT_FALSE(logReachesConsole());
    for (const char* message : {"first", "second", "third"}) logEntry(message);
    closeLogFile();
    const std::string told = console.text();
    const std::string notice = "The daily log could not be written, entries are missing from it: write " + path + ": ";
    EXPECT_EQ(told.rfind(notice, 0), 0u) << told;
    EXPECT_EQ(told.find(notice, 1), std::string::npos) << "told once: " << told;
}
