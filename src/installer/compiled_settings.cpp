/*
 * Gathers the INSTALLER_BUILD_ values into one BuildSettings, built on the first call and shared
 * by reference with every caller until the process ends.
 */
#include "build_settings.h"
#include "installer/settings.h"

const BuildSettings& compiledSettings() {
    static const BuildSettings settings{
        .pkg = INSTALLER_BUILD_PKG,
        .ver = INSTALLER_BUILD_VER,
        .env = INSTALLER_BUILD_ENV,
        .mapFolder = INSTALLER_BUILD_MAP_FOLDER,
        .blobEndpoint = INSTALLER_BUILD_BLOB_ENDPOINT,
        .cdnEndpoint = INSTALLER_BUILD_CDN_ENDPOINT,
        .statusEndpoint = INSTALLER_BUILD_STATUS_ENDPOINT,
        .functionKey = INSTALLER_BUILD_FUNCTION_KEY,
    };
    return settings;
}
