// Running tidewash-live and tidewash-render as a user runs them, for the window tests: each run
// is a process in a folder of the test's own, judged by its exit code, its messages and the
// files it writes. Linux only (tool_process.h).
#pragma once

#include "fxhost/png_io.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace test {
namespace live_runs {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;

class TempDir : public orv::test::TempDir {
public:
    TempDir() : orv::test::TempDir("live_window_test") {}
};

using orv::test::FinishTool;
using orv::test::ReadFile;
using orv::test::StartedTool;
using orv::test::StartTool;
using orv::test::ToolRun;

inline std::string Describe(const ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out +
           "--- stderr\n" + run.err;
}

inline ToolRun Run(const std::string& program, const std::vector<std::string>& args,
                   const fs::path& cwd, const fs::path& scratch,
                   const std::vector<std::string>& env = {}) {
    return FinishTool(StartTool(program, args, scratch, cwd, env));
}

inline ToolRun Live(const std::vector<std::string>& args, const TempDir& dir,
                    const std::vector<std::string>& env = {}) {
    fs::create_directories(dir.Root() / "logs");
    return Run(TIDEWASH_LIVE_PATH, args, dir.Root(), dir.Root() / "logs", env);
}

inline ToolRun Render(const std::vector<std::string>& args, const TempDir& dir) {
    fs::create_directories(dir.Root() / "logs");
    return Run(TIDEWASH_RENDER_PATH, args, dir.Root(), dir.Root() / "logs");
}

inline ImageRGBA8 MustRead(const std::string& path) {
    std::string error;
    auto image = fxhost::ReadPng(path, &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image ? *image : ImageRGBA8();
}

// The largest difference of any channel of any pixel; 256 when the sizes differ.
inline int MaxDifference(const ImageRGBA8& a, const ImageRGBA8& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
        return 256;
    }
    int most = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return most;
}

// `args` followed by `more`.
inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Polls for `done` every 100 ms for at most `seconds`; whether it came true.
template <typename Condition>
bool WaitFor(Condition done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

}  // namespace live_runs
}  // namespace test
}  // namespace orv
