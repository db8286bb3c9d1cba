// The tool relay: a Windows program under Wine that stands for a Linux program. Copied as
// tasklist.exe, sqlcmd.exe, bcp.exe (or any name) beside the Linux program of the same
// name without ".exe", it asks the relay server (tools/relay-server) to run that program
// with its arguments and hands on the program's standard output and exit status. Wine
// itself loses both when a Windows program starts a Linux one.
//
// It finds the server through the file named by INSTALLER_RELAY_ENDPOINT_FILE, which
// holds "<port> <token>". Beside that file, in relay.log, each run appends one line: the
// time, the program and its arguments, and the exit status, with the relay's own failure
// when it had one, so that a test can show what its tools did. Arguments that are absolute Windows paths, the working
// folder and the program go across as Linux paths; of the environment, only the MAPDATA_* variables (the stand-ins'
// switches) go across.
//
// The request: the token, the program, the working folder, the arguments and the
// variables, each list as a count and each text as a length and its bytes (lengths and
// counts as 32-bit little-endian numbers). The answer: records of one kind byte, a
// 32-bit number and, for 'o' (output) and 'e' (error text), that many bytes; 'x' ends
// the answer with the exit status as its number.
#include <cctype>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "relay_host.h"
#include "support/environment.h"
#include "support/host_path.h"
#include "support/loopback_socket.h"

namespace {

constexpr int relayFailure = 125;                 // like env(1): the relay itself failed
constexpr std::uint32_t largestRecord = 1 << 20;  // the server sends output in smaller pieces

void appendNumber(std::string& message, std::uint32_t number) {
    for (int shift = 0; shift < 32; shift += 8) message.push_back(static_cast<char>((number >> shift) & 0xff));
}

void appendText(std::string& message, const std::string& text) {
    appendNumber(message, static_cast<std::uint32_t>(text.size()));
    message += text;
}

void appendList(std::string& message, const std::vector<std::string>& texts) {
    appendNumber(message, static_cast<std::uint32_t>(texts.size()));
    for (const std::string& text : texts) appendText(message, text);
}

bool isWindowsAbsolutePath(const std::string& text) {
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           (text[2] == '\\' || text[2] == '/');
}

// The Linux program this copy of the relay stands for: its own file without ".exe".
std::optional<std::string> relayedProgram() {
    std::string file = relay::ownFile();
    if (file.size() > 4) {
        std::string suffix = file.substr(file.size() - 4);
        for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (suffix == ".exe") file.resize(file.size() - 4);
    }
    return linuxPath(file);
}

struct Endpoint {
    int port = 0;
    std::string token;
};

std::optional<Endpoint> readEndpoint() {
    const std::optional<std::string> file = environmentVariable("INSTALLER_RELAY_ENDPOINT_FILE");
    if (!file) return std::nullopt;
    std::ifstream in(*file);
    Endpoint endpoint;
    if (!(in >> endpoint.port >> endpoint.token)) return std::nullopt;
    return endpoint;
}

std::string request(const Endpoint& endpoint, const std::string& program, int argc, char** argv) {
    std::vector<std::string> arguments = relay::arguments(argc, argv);
    for (std::string& argument : arguments) {
        if (!isWindowsAbsolutePath(argument)) continue;
        if (std::optional<std::string> translated = linuxPath(argument)) argument = *translated;
    }
    std::vector<std::string> variables;
    for (const std::string& variable : relay::environment()) {
        if (variable.rfind("MAPDATA_", 0) == 0) variables.push_back(variable);
    }
    std::string message;
    appendText(message, endpoint.token);
    appendText(message, program);
    appendText(message, linuxPath(relay::workingFolder()).value_or(""));
    appendList(message, arguments);
    appendList(message, variables);
    return message;
}

std::string relayFailureText;  // the relay's own failure, for the side log

int fail(const std::string& why) {
    relayFailureText = "relay: " + why;
    relay::writeError(relayFailureText + "\n");
    return relayFailure;
}

std::optional<std::string> sideLogPath() {
    const std::optional<std::string> endpointFile = environmentVariable("INSTALLER_RELAY_ENDPOINT_FILE");
    if (!endpointFile) return std::nullopt;
    const std::size_t folderEnd = endpointFile->find_last_of("/\\");
    return (folderEnd == std::string::npos ? std::string() : endpointFile->substr(0, folderEnd + 1)) + "relay.log";
}

std::string sideLogLine(int argc, char** argv, int status) {
    char time[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", local);
    std::string line = std::string(time) + " " + relay::ownFile();
    for (const std::string& argument : relay::arguments(argc, argv)) line += " " + argument;
    line += ": exit status " + std::to_string(status);
    if (!relayFailureText.empty()) line += " (" + relayFailureText + ")";
    return line + "\n";
}

int relayRun(int argc, char** argv) {
    const std::optional<std::string> program = relayedProgram();
    if (!program) return fail("no Linux path for " + relay::ownFile());
    const std::optional<Endpoint> endpoint = readEndpoint();
    if (!endpoint) return fail("INSTALLER_RELAY_ENDPOINT_FILE names no readable \"<port> <token>\" file");
    std::optional<LoopbackConnection> server = LoopbackConnection::connect(endpoint->port);
    if (!server) return fail("the relay server on port " + std::to_string(endpoint->port) + " does not answer");
    if (!server->sendAll(request(*endpoint, *program, argc, argv))) return fail("the relay server hung up");

    for (;;) {
        char header[5];
        if (!server->receiveExact(header, sizeof header)) return fail("the relay server hung up");
        std::uint32_t number = 0;
        for (int i = 4; i >= 1; --i) number = (number << 8) | static_cast<unsigned char>(header[i]);
        if (header[0] == 'x') return static_cast<int>(number);
        if ((header[0] != 'o' && header[0] != 'e') || number > largestRecord)
            return fail("the relay server answered nonsense");
        std::string data(number, '\0');
        if (!server->receiveExact(data.data(), data.size())) return fail("the relay server hung up");
        if (header[0] == 'o')
            relay::writeOutput(data);
        else
            relay::writeError(data);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = relayRun(argc, argv);
    if (const std::optional<std::string> log = sideLogPath()) relay::appendLine(*log, sideLogLine(argc, argv, status));
    return status;
}
