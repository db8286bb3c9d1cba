/*
 * Runs the shared main under POSIX and restores the console before handing on its status.
 */
#include "platform/console.h"
#include "platform/program_entry.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = programMain(arguments);
    platform::restoreConsole();
    return status;
}
