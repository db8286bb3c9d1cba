/*
 * Derives the paths, database name and URLs of an install from its build settings. The environment
 * prefix has to be completed first, because both archive URLs put it straight before the archive
 * name. The daily log's path builds on mapPaths, so the log folder is spelled in one place.
 */
#include "installer/settings.h"

#include <cstdio>

#include "http/url.h"
#include "platform/fs/files.h"
#include "transfer/own_folders.h"

namespace {
const std::string separator(1, platform::pathSeparator);
}

void completeEnvironmentPrefix(BuildSettings& settings) {
    // Not repeatable: a second call would turn "test/" into "test//". An empty prefix stays empty,
    // which puts the archive directly under mapfiles.
    if (!settings.env.empty()) settings.env += "/";
}

bool isMobile(const BuildSettings& settings) { return settings.pkg == "MOBILE"; }

MapPaths mapPaths(const BuildSettings& settings) {
    const std::string& map = settings.mapFolder;
    return MapPaths{
        .target = map,
        .temp = map + separator + std::string(tempFolderName) + separator,
        .logFolder = map + separator + std::string(logFolderName),
        .datasetFolder = map + separator + settings.ver + "DATASET",
        .bcpFolder = map + separator + "BCP" + separator,
    };
}

// Letter "B" and package "MOBILE" give "BDATASET_MOBILE.zip".
std::string archiveName(const BuildSettings& settings) { return settings.ver + "DATASET_" + settings.pkg + ".zip"; }

std::string blobUrl(const BuildSettings& settings, const std::string& archive) {
    return settings.blobEndpoint + "/mapfiles/" + settings.env + archive;
}

std::string downloadUrl(const BuildSettings& settings, const std::string& archive, const std::string& eTag) {
    // The entity tag is the blob service's word: encoded, any tag makes a URL, and the CDN
    // is asked for exactly that version, whatever characters the tag holds.
    return settings.cdnEndpoint + "/mapfiles/" + settings.env + archive + "?eTag=" + http::percentEncoded(eTag);
}

std::string datasetDatabase(const BuildSettings& settings) { return "GISSQL_DATASET_" + settings.ver; }

std::string dailyLogName(const platform::LocalTime& startedAt) {
    char date[16];
    // Zero-padded, so that names sort by date: 5 March 2024 gives "2024-03-05", ten characters and
    // the terminator in a buffer of 16.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", startedAt.year, startedAt.month, startedAt.day);
    return std::string(date) + ".log";
}

std::string dailyLogPath(const BuildSettings& settings, const platform::LocalTime& startedAt) {
    return mapPaths(settings).logFolder + separator + dailyLogName(startedAt);
}

std::string statusUrl(const std::string& statusEndpoint) { return statusEndpoint + "/api/apiPost"; }
