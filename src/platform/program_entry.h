#pragma once
// The program's entry point belongs to the platform: it prepares the process as this
// system needs before anything else runs, hands the program its arguments as UTF-8
// texts, and puts the console back as it found it when the program returns.
//
// On Windows the C runtime splits the UTF-16 command line and calls wmain (the program
// is linked with -municode), so no argument depends on the code page and no shell32 is
// needed: shell32 loads user32, and a process with user32 never hears of a log-off or a
// shut-down. Before anything else, library search is restricted to the system folder and
// winhttp.dll and bcrypt.dll are loaded from there, so that a file of either name
// planted beside the program is never loaded (neither is one of the system's known
// libraries; the program loads them on first use, and the system's own libraries load
// them as well). A system library that cannot be loaded is a start-up failure (status 1).
//
// The entry point is compiled into the program itself (src/platform/program_entry_*.cpp),
// never into a library that test programs link, as they have a main of their own.
#include <string>
#include <vector>

// The program's own main (src/main.cpp): `arguments` are those after the program name,
// and the value returned is the exit status.
int programMain(const std::vector<std::string>& arguments);
