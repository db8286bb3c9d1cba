#pragma once
// The process's peak resident set, as the benchmarks report it.
#include <fstream>
#include <string>

// In KiB with its unit, where the system reports it (Linux); "unknown" elsewhere.
inline std::string peakResidentMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return line.substr(line.find_first_not_of(" \t", 6));
    }
    return "unknown";
}
