#pragma once
// The build settings and every name derived from them. All derived names are plain
// concatenations: no separator added, nothing escaped or normalised.
#include <string>
#include <vector>

#include "platform/clock.h"

struct BuildSettings {
    std::string pkg;        // package kind; "MOBILE" installs the GIS tables too
    std::string ver;        // dataset letter
    std::string env;        // folder of the archive in the mapfiles container
    std::string mapFolder;  // the map folder, without a closing separator
    std::string blobEndpoint;
    std::string cdnEndpoint;
    std::string statusEndpoint;
    std::string functionKey;
};

// The settings this program was built with (generated at configure time).
const BuildSettings& compiledSettings();

// Process set-up: a non-empty `env` gets one "/" appended.
void completeEnvironmentPrefix(BuildSettings& settings);

// Exactly "MOBILE": the install has a database stage and SQL bars.
bool isMobile(const BuildSettings& settings);

// The fixed paths under the map folder.
struct MapPaths {
    std::string target;         // the map folder itself
    std::string temp;           // <map>/TEMP/ (with the closing separator)
    std::string logFolder;      // <map>/LOGS
    std::string datasetFolder;  // <map>/<ver>DATASET
    std::string bcpFolder;      // <map>/BCP/ (with the closing separator)
};
MapPaths mapPaths(const BuildSettings& settings);

std::string archiveName(const BuildSettings& settings);
std::string blobUrl(const BuildSettings& settings, const std::string& archive);
std::string downloadUrl(const BuildSettings& settings, const std::string& archive, const std::string& eTag);
std::string datasetDatabase(const BuildSettings& settings);
// The daily log's name in the log folder, and its full path.
std::string dailyLogName(const platform::LocalTime& startedAt);
std::string dailyLogPath(const BuildSettings& settings, const platform::LocalTime& startedAt);
std::string statusUrl(const std::string& statusEndpoint);

inline const std::string premiseHazardsDB = "GISSQL_PremiseHazards";
// In the order in which the database stage starts their loads.
inline const std::vector<std::string> premiseTables = {"PREMISE_HAZARD_AREA", "PREMISE_HAZARD"};
inline const std::vector<std::string> gisTables = {"STREET_RANGE",      "ADDRESS_POINT", "STREET_INTERSECTION",
                                                   "STREET_CENTERLINE", "AREA_NAME",     "COMMON_PLACE",
                                                   "GIS_SETTINGS",      "PLACE_NAME",    "STREETTYPES"};
