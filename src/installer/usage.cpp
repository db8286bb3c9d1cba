/*
 * Puts together the help and version texts from fixed wording and the build settings. Both end
 * with the same block from builtWith, so a setting added there shows in either text. Values that
 * the program also acts on, such as the default wait and the try-again-later status, are read from
 * where they are defined and not typed into the wording.
 */
#include "installer/usage.h"

#include "installer/command_line.h"
#include "platform/process_self.h"

namespace {

// An unset value would otherwise leave a blank after its label, which reads like a display fault.
std::string orNone(const std::string& value) { return value.empty() ? "(none)" : value; }

// The texts below keep the layout they have on the console.
// clang-format off
std::string builtWith(const BuildSettings& settings) {
    // The log folder comes from mapPaths, the same source the daily log's path uses, so the text
    // follows a change of folder name there.
    return "Built with:\n"
           "  package          " + orNone(settings.pkg) + "\n"
           "  dataset letter   " + orNone(settings.ver) + "\n"
           "  archive folder   " + orNone(settings.env) + "\n"
           "  map folder       " + settings.mapFolder + "\n"
           "  blob service     " + orNone(settings.blobEndpoint) + "\n"
           "  CDN              " + orNone(settings.cdnEndpoint) + "\n"
           "  status API       " + orNone(settings.statusEndpoint) + "\n"
           "Daily log: " + mapPaths(settings).logFolder + " (one file a day, named YYYY-MM-DD.log)\n";
}

}  // namespace

std::string usageText(const BuildSettings& settings) {
    // A bare number of the limit's own unit; the option's text speaks of minutes, so a change of
    // unit needs a change of wording too.
    const std::string defaultWait = std::to_string(CommandLine::defaultAppWaitLimit.count());
    // The same platform call gives RunEnd its status for a postponed install, so the help names
    // the number a deployment tool will see.
    const std::string tryAgainLater = std::to_string(platform::tryAgainLaterExitStatus());
    return "Usage: mapdata-installer [--exit-when-done [--wait-for-apps MINUTES]]\n"
           "       mapdata-installer --help | -h | /? | --version\n"
           "\n"
           "Installs the current GIS map dataset on this workstation: waits until the client\n"
           "applications are closed, downloads the dataset archive, extracts it into the map\n"
           "folder, reloads the GIS tables (MOBILE package), cleans up and reports the outcome\n"
           "to the status API. The final message then stays on the console until the window\n"
           "is closed or Ctrl+C is pressed.\n"
           "\n"
           "  --exit-when-done  exit after the final message instead: status 0 when the\n"
           "                    install completed without errors, 1 otherwise (for\n"
           "                    deployment tools that wait for the program)\n"
           "  /quiet, /silent   the same as --exit-when-done, in any case, with - or /;\n"
           "                    no other silent switch is taken\n"
           "  --wait-for-apps MINUTES\n"
           "                    with --exit-when-done: how long to wait for the client\n"
           "                    applications to close (default " + defaultWait + "; 0 checks once).\n"
           "                    When one still runs then, nothing is installed and the\n"
           "                    exit status is " + tryAgainLater + " (try again later), as when\n"
           "                    another install is running\n"
           "  --help, -h, /?    show this text and exit\n"
           "  --version         show the version and the build settings and exit\n"
           "\n" +
           builtWith(settings);
}
// clang-format on

std::string versionLine() { return std::string("mapdata-installer ") + INSTALLER_VERSION; }

// Begins with versionLine, which also opens the daily log's start entry, so a log can be matched
// with this output.
std::string versionText(const BuildSettings& settings) { return versionLine() + "\n" + builtWith(settings); }
