#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "platform/command_line.h"
#include "platform/wide_text_win32.h"

namespace platform {

std::vector<std::string> commandLineArguments(int, char*[]) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                     &::LocalFree);
    std::vector<std::string> texts;
    // Without the list (no memory for it) the program sees no arguments, as before.
    if (!arguments) return texts;
    for (int index = 1; index < count; ++index) texts.push_back(toUtf8(arguments.get()[index]));
    return texts;
}

}  // namespace platform
