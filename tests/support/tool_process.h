// Running a built tool as a user runs it: a child process whose standard output and error go
// to files, waited for and judged by its exit code, its messages and what it leaves behind.
// Linux only (posix_spawn).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct ToolRun {
    int exitCode = -1;  // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

// A started tool, its standard output and error going to files.
struct StartedTool {
    pid_t pid = -1;
    std::string outPath, errPath, failure;
};

// Starts `program` with `args`, its output collected through files in `scratch`, in `cwd` when
// given. `env` entries "NAME=VALUE" are added to this process's environment, "NAME=" entries
// removed.
StartedTool StartTool(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch,
                      const std::filesystem::path& cwd = {},
                      const std::vector<std::string>& env = {});

// Waits for a started tool to end and collects what it wrote (the files are removed).
ToolRun FinishTool(const StartedTool& started);

// A file's whole content; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace orv::test
