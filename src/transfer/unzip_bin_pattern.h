#pragma once
// The bin files are the SQL scripts, bulk-copy data files and bulk-copy format files
// that the database stage loads.
#include <string_view>

// Searches "(.sql|.bcp|.xml)" anywhere in the entry's full name, folder part included,
// case-sensitively, each dot matching any character but a line feed: so
// BCP/INDEX_ALL.sql and docs/mysql/readme.txt match, and NAME.SQL does not.
bool matchesBinPattern(std::string_view entryName);
