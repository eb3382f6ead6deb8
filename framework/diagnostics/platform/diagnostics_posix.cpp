// Linux and macOS: the documents folder is the XDG documents directory when one is set
// (XDG_DOCUMENTS_DIR in the environment, else a plain entry of user-dirs.dirs), otherwise
// ~/Documents; the home directory follows it as the second candidate. Paths are UTF-8 bytes
// and go to the file calls unchanged.
#include "framework/diagnostics/diagnostics_platform.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace orv {
namespace diagnostics_platform {
namespace {

// The value of a variable that exists with a non-empty value, else null.
const char* NonEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, when written the simple way the xdg-user-dirs tool
// writes it: "$HOME/sub/folder" or "/absolute/folder" in double quotes. "$HOME" alone means the
// folder is switched off; anything else (escapes, other variables) is not guessed at.
std::string DocumentsFromUserDirs(const std::string& home) {
    std::string config;
    if (const char* configHome = NonEmpty("XDG_CONFIG_HOME"); configHome && *configHome == '/') {
        config = configHome;
    } else if (!home.empty()) {
        config = home + "/.config";
    } else {
        return {};
    }
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.find_first_of("\\\"") != std::string::npos) {
            return {};
        }
        if (value.compare(0, 6, "$HOME/") == 0 && value.size() > 6 && !home.empty()) {
            return home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            return value;
        }
        return {};
    }
    return {};
}

const char* const kVariables[] = {"HOME", nullptr};
const FolderRules kRules = {"/OrvFX/", "/OrvFX/", kVariables};

}  // namespace

const FolderRules& Rules() {
    return kRules;
}

std::string DocumentsFolder() {
    if (const char* xdg = NonEmpty("XDG_DOCUMENTS_DIR")) {
        return WithoutTrailingSlashes(xdg);
    }
    const char* homeValue = NonEmpty("HOME");
    const std::string home = homeValue ? WithoutTrailingSlashes(homeValue) : std::string();
    std::string documents = DocumentsFromUserDirs(home);
    if (!documents.empty()) {
        return WithoutTrailingSlashes(documents);
    }
    return home.empty() ? std::string() : home + "/Documents";
}

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
    return std::fopen(path.c_str(), "ab");
}

bool LocalTime(std::time_t when, std::tm* out) {
    return localtime_r(&when, out) != nullptr;
}

const char* EnvironmentVariable(const char* name) {
    return std::getenv(name);
}

}  // namespace diagnostics_platform
}  // namespace orv
