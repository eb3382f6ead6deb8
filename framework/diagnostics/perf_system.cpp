/*
 * Connects the perf logger to the running process by forwarding each request to the platform
 * layer, the environment or the settings folder list. The adapter holds no state of its own, so
 * one shared object serves all callers.
 */
#include "framework/diagnostics/perf_system.h"

#include <cstdlib>
#include <ctime>

#include "framework/diagnostics/diagnostics_platform.h"
#include "framework/diagnostics/settings_folders.h"
#include "host/platform/platform.h"

namespace orv {
namespace {

class ProcessSystem final : public PerfSystem {
public:
    double Now() override { return platform::MonotonicSeconds(); }
    bool PerfVariableSet() override { return std::getenv("FX_PERF") != nullptr; }
    const std::vector<std::string>& Folders() override { return SettingsFolderList(); }
    bool FileExists(const std::string& path) override {
        return diagnostics_platform::FileExists(path);
    }
    bool AppendToFile(const std::string& path, const std::string& text) override {
        return diagnostics_platform::AppendToFile(path, text);
    }
    std::string LocalTimeText() override {
        std::tm local{};
        // Wall-clock time, used only as text; intervals are measured with Now() instead.
        if (!diagnostics_platform::LocalTime(std::time(nullptr), &local)) {
            return {};
        }
        char text[32] = {};
        // The text takes 19 characters and a terminator, so 32 bytes are enough.
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
        return text;
    }
};

}  // namespace

PerfSystem& ProcessPerfSystem() {
    static ProcessSystem system;
    return system;
}

}  // namespace orv
