// What the perf logger reads and writes outside the GPU: the monotonic clock, the FX_PERF
// switch, the settings folders and their files, the local time. The process's own is the
// default; tests hand in a fake clock and file system so that no test waits for real seconds.
#pragma once

#include <string>
#include <vector>

namespace orv {

class PerfSystem {
public:
    // Seconds of a steady clock with an arbitrary origin.
    virtual double Now() = 0;
    // FX_PERF exists in the environment, with any value (even "0" or empty).
    virtual bool PerfVariableSet() = 0;
    // The settings folder list, each ending with the path separator.
    virtual const std::vector<std::string>& Folders() = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // Appends `text` to the file; false when it cannot be opened.
    virtual bool AppendToFile(const std::string& path, const std::string& text) = 0;
    // The local time now as "YYYY-MM-DD hh:mm:ss"; empty when the system cannot tell.
    virtual std::string LocalTimeText() = 0;

protected:
    ~PerfSystem() = default;
};

// The process's clock, environment and file system.
PerfSystem& ProcessPerfSystem();

}  // namespace orv
