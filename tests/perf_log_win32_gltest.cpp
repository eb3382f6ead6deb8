// The perf log of the Windows build, through plugMain of the DLL as a host loads it: with the
// marker file in the Documents folder the shell reports, lines of the log's format appear next to
// it; with the marker in a folder whose name is outside the ANSI code page (found through
// %OneDrive%), there; without any marker, no file and not one timer query.
//
// Each case loads its own copy of the DLL (another file name, so Windows gives it state of its
// own), because the perf decision belongs to the loaded library. A line comes every five seconds,
// so each case runs for several seconds of wall time.
//
// Sections: helpers; one run of a copy; the test.
#include "fxhost/framebuffer.h"
#include "fxhost/plugin_library.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Helpers ----------------------------------------------------------------------------------

constexpr int kW = 64;
constexpr int kH = 36;

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring Widen(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

std::string Utf8(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr,
                                           nullptr);
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.pop_back();
    return text;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CreateFolders(const std::wstring& path) {
    for (std::size_t at = path.find(L'\\', 3); ; at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        if (at == std::wstring::npos) break;
    }
}

void Touch(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
    CloseHandle(file);
}

std::vector<std::string> Lines(const std::wstring& path) {
    std::vector<std::string> lines;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Query objects exist only once begun or timestamped: the names a plugin's generator would
// hand out in this context, any of them a query, means the plugin made one.
bool AnyQueryObject() {
    for (GLuint name = 1; name <= 256; ++name) {
        if (glIsQuery(name)) return true;
    }
    return false;
}

// ---- One run of a copy -------------------------------------------------------------------------

struct PerfRun {
    std::vector<std::string> lines;  // of the log expected at `log`
    bool queryObjects = false;
};

// Frames of a fresh copy of the DLL for `seconds` of wall time, or until `log` has a line.
PerfRun RunCopy(const wchar_t* copyName, const std::wstring& log, double seconds) {
    PerfRun run;
    const std::wstring copy = ExeFolder() + L"\\" + copyName;
    const std::wstring original = ExeFolder() + L"\\" + Widen(ORV_PLUGIN_PATH);
    EXPECT_TRUE(CopyFileW(original.c_str(), copy.c_str(), FALSE)) << Utf8(copy);
    {
        fxhost::PluginLibrary plugin;
        std::string error;
        EXPECT_TRUE(plugin.Load(Utf8(copy), &error)) << error;
        if (!plugin.IsLoaded()) return run;
        EXPECT_EQ(plugin.Initialise(), ffgl::kSuccess);
        fxhost::OutputFramebuffer output;
        EXPECT_TRUE(output.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) << error;
        fxhost::HostTexture input;
        EXPECT_TRUE(input.Upload(orv::test::MakeTestPicture(kW, kH), 0, 0, {0, 0, 0, 0}, &error))
            << error;
        FFInstanceID instance = plugin.Instantiate({0, 0, kW, kH});
        EXPECT_NE(instance, nullptr);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; instance; ++frame) {
            output.BindAsHostTarget();
            EXPECT_EQ(plugin.SetTime(instance, frame / 60.0), ffgl::kSuccess);
            EXPECT_EQ(plugin.ProcessOpenGL(instance, {input.Record()}, output.Fbo()),
                      ffgl::kSuccess);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            run.queryObjects = run.queryObjects || AnyQueryObject();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed.count() > seconds || !Lines(log).empty()) break;
            Sleep(15);  // a host's frame pace; the machine is shared
        }
        if (instance) {
            EXPECT_EQ(plugin.Deinstantiate(instance), ffgl::kSuccess);
        }
        input.Release();
        output.Release();
        plugin.Deinitialise();
        plugin.Unload();
    }
    run.lines = Lines(log);
    DeleteFileW(copy.c_str());
    return run;
}

// "2026-12-13 23:45:07  Orvi Tidewash         64x36    scale 100%   60.0 fps  gpu   1.50 ms
// (max   2.25)  cpu  0.80 ms (max  1.10)", on one line ending in a bare line feed.
const std::regex kLine(
    R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  Orvi Tidewash {5} +64x36 +scale 100%  +\d+\.\d fps)"
    R"(  gpu +\d+\.\d{2} ms \(max +\d+\.\d{2}\)  cpu +\d+\.\d{2} ms \(max +\d+\.\d{2}\))");

void ExpectLogLines(const PerfRun& run) {
    ASSERT_FALSE(run.lines.empty()) << "no perf.log line";
    for (const std::string& line : run.lines) {
        EXPECT_TRUE(std::regex_match(line, kLine)) << "'" << line << "'";
    }
    EXPECT_TRUE(run.queryObjects) << "a log with GPU times but no timer query";
}

// ---- The test ---------------------------------------------------------------------------------

class PerfLogWindows : public orv::test::GlTest {};

TEST_F(PerfLogWindows, MarkerInTheShellsDocumentsOrANonAnsiFolderLogsAndNoMarkerDoesNothing) {
    ASSERT_EQ(std::getenv("FX_PERF"), nullptr) << "run without FX_PERF in the environment";
    wchar_t documentsPath[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documentsPath), S_OK);
    const std::wstring documents = std::wstring(documentsPath) + L"\\OrvFX";
    CreateFolders(documents);
    ASSERT_FALSE(Exists(documents + L"\\perf_on")) << "a marker is there already";
    DeleteFileW((documents + L"\\perf.log").c_str());

    // No marker: the folder exists, yet nothing is written and no query made, for longer than
    // the three seconds after which the switches are looked at again and a line would be due.
    const PerfRun off = RunCopy(L"OrviTidewash-perf-off.dll", documents + L"\\perf.log", 7.0);
    EXPECT_TRUE(off.lines.empty());
    EXPECT_FALSE(Exists(documents + L"\\perf.log"));
    EXPECT_FALSE(Exists(L"perf.log"));
    EXPECT_FALSE(off.queryObjects);

    {
        SCOPED_TRACE("marker in the shell's Documents folder");
        Touch(documents + L"\\perf_on");
        const PerfRun on = RunCopy(L"OrviTidewash-perf-documents.dll",
                                   documents + L"\\perf.log", 20.0);
        ExpectLogLines(on);
        DeleteFileW((documents + L"\\perf_on").c_str());
        DeleteFileW((documents + L"\\perf.log").c_str());
    }
    {
        SCOPED_TRACE("marker in a folder named outside the ANSI code page");
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        const std::wstring oneDrive = std::wstring(temp) + L"orv_\x0394\x03B5\x03BB\x03C4\x03B1_" +
                                      L"\x6587\x66F8_" + std::to_wstring(GetCurrentProcessId());
        const std::wstring folder = oneDrive + L"\\Documents\\OrvFX";
        CreateFolders(folder);
        Touch(folder + L"\\perf_on");
        ASSERT_TRUE(SetEnvironmentVariableW(L"OneDrive", oneDrive.c_str()));
        const PerfRun on = RunCopy(L"OrviTidewash-perf-unicode.dll", folder + L"\\perf.log", 20.0);
        SetEnvironmentVariableW(L"OneDrive", nullptr);
        ExpectLogLines(on);
        EXPECT_FALSE(Exists(documents + L"\\perf.log"));
        DeleteFileW((folder + L"\\perf_on").c_str());
        DeleteFileW((folder + L"\\perf.log").c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW((oneDrive + L"\\Documents").c_str());
        RemoveDirectoryW(oneDrive.c_str());
    }
}

}  // namespace
