// Stand-ins for the perf logger's seams: a clock the test moves, an in-memory file system, and
// timestamp queries on a GPU clock the test moves. Every call is counted, so a test can show
// that a switched-off logger touches neither files nor queries.
#pragma once

#include "framework/diagnostics/perf_system.h"
#include "framework/diagnostics/timestamp_queries.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace test {

class FakePerfSystem final : public PerfSystem {
public:
    double now = 100.0;
    bool variableSet = false;
    std::vector<std::string> folders;
    std::set<std::string> files;            // paths that exist (marker files)
    std::set<std::string> existingFolders;  // appending works only inside these ("" = cwd)
    std::map<std::string, std::string> written;
    std::string localTime = "2026-12-13 23:45:07";
    int existsCalls = 0;
    int appendCalls = 0;

    double Now() override { return now; }
    bool PerfVariableSet() override { return variableSet; }
    const std::vector<std::string>& Folders() override { return folders; }
    bool FileExists(const std::string& path) override {
        ++existsCalls;
        return files.count(path) != 0;
    }
    bool AppendToFile(const std::string& path, const std::string& text) override {
        ++appendCalls;
        const std::size_t cut = path.find_last_of('/');
        const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
        if (existingFolders.count(folder) == 0) {
            return false;
        }
        written[path] += text;
        return true;
    }
    std::string LocalTimeText() override { return localTime; }
};

class FakeQueries final : public TimestampQueries {
public:
    std::uint64_t gpuNanos = 5'000'000'000;
    bool resultsAvailable = true;
    std::map<unsigned int, std::uint64_t> stamps;
    std::vector<unsigned int> deleted;
    int generateCalls = 0;
    int calls = 0;  // every call of any kind
    unsigned int nextName = 1;

    void Generate(int count, unsigned int* names) override {
        ++calls;
        ++generateCalls;
        for (int i = 0; i < count; ++i) {
            names[i] = nextName++;
        }
    }
    void Delete(int count, const unsigned int* names) override {
        ++calls;
        deleted.insert(deleted.end(), names, names + count);
    }
    void WriteTimestamp(unsigned int name) override {
        ++calls;
        stamps[name] = gpuNanos;
    }
    bool ResultAvailable(unsigned int) override {
        ++calls;
        return resultsAvailable;
    }
    std::uint64_t Result(unsigned int name) override {
        ++calls;
        return stamps.at(name);
    }
};

}  // namespace test
}  // namespace orv
