#pragma once
// How many files the process has open, where the system lists them; nothing where it
// does not (Windows counts every handle of the process, threads and events among them).
#include <optional>

std::optional<long> openFileCount();
