// The settings folders on Windows: the shell's Documents folder, then OneDrive, USERPROFILE and
// PUBLIC from the environment, in this order with duplicates kept; the wide paths the file
// calls take, from UTF-8 and from ANSI environment text; and the file calls on a folder whose
// name is outside the ANSI code page.
#include "framework/diagnostics/diagnostics_platform.h"
#include "framework/diagnostics/platform/wide_path_win32.h"
#include "framework/diagnostics/settings_folders.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

namespace dp = orv::diagnostics_platform;
using Strings = std::vector<std::string>;

const orv::SettingsSources kSystem = orv::SystemSettingsSources();

// Sets an environment variable for one test; the old value (or its absence) comes back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        hadValue_ = old != nullptr;
        old_ = old ? old : "";
        EXPECT_EQ(_putenv_s(name, value), 0) << name;
    }
    ~ScopedVariable() {
        // An empty value removes the variable.
        _putenv_s(name_.c_str(), hadValue_ ? old_.c_str() : "");
    }

private:
    std::string name_;
    std::string old_;
    bool hadValue_ = false;
};

// A user whose Documents folder has a name outside every ANSI code page (Greek and
// Japanese), as the shell reports it.
const wchar_t kUnicodeDocuments[] =
    L"C:\\Users\\\x0394\x03B5\x03BB\x03C4\x03B1\\\x6587\x66F8";
long __stdcall UnicodeShell(void*, int folder, void*, unsigned long flags, wchar_t* path) {
    if (folder != 5 || flags != 0) {
        return E_INVALIDARG;
    }
    wcscpy(path, kUnicodeDocuments);
    return S_OK;
}
long __stdcall FailingShell(void*, int, void*, unsigned long, wchar_t*) {
    return E_FAIL;
}

std::string UnicodeDocuments() {
    return dp::DocumentsFolderFrom(&UnicodeShell);
}
std::string NoDocuments() {
    return dp::DocumentsFolderFrom(&FailingShell);
}
const char* NoEnvironment(const char*) {
    return nullptr;
}
const char* RealEnvironment(const char* name) {
    return std::getenv(name);
}
const char* EmptyPublic(const char* name) {
    return std::string(name) == "PUBLIC" ? "" : nullptr;
}

TEST(SettingsFoldersWindows, FourFoldersInOrderWithDuplicatesKept) {
    const std::string documents = dp::DocumentsFolder();
    ASSERT_FALSE(documents.empty()) << "the shell reports no Documents folder";
    ScopedVariable oneDrive("OneDrive", "C:\\Users\\ann\\OneDrive");
    ScopedVariable profile("USERPROFILE", "C:\\Users\\ann");
    ScopedVariable shared("PUBLIC", "C:\\Users\\ann");  // the same folder twice stays twice
    orv::SettingsFolders folders(kSystem, dp::Rules());
    EXPECT_EQ(folders.List(),
              (Strings{documents + "\\OrvFX\\", "C:\\Users\\ann\\OneDrive\\Documents\\OrvFX\\",
                       "C:\\Users\\ann\\Documents\\OrvFX\\",
                       "C:\\Users\\ann\\Documents\\OrvFX\\"}));
}

TEST(SettingsFoldersWindows, AnEmptyVariableAddsTheSuffixAlone) {
    // The runtime cannot give a variable an empty value (that removes it), so the environment
    // here is a stand-in.
    orv::SettingsFolders folders({&NoDocuments, &EmptyPublic}, dp::Rules());
    EXPECT_EQ(folders.List(), Strings{"\\Documents\\OrvFX\\"});
}

TEST(SettingsFoldersWindows, NoShellFolderAndNoVariablesGiveAnEmptyList) {
    orv::SettingsFolders folders({&NoDocuments, &NoEnvironment}, dp::Rules());
    EXPECT_TRUE(folders.List().empty());
    EXPECT_EQ(dp::DocumentsFolderFrom(nullptr), "");
}

TEST(SettingsFoldersWindows, ANonAsciiDocumentsFolderRoundTrips) {
    orv::SettingsFolders folders({&UnicodeDocuments, &NoEnvironment}, dp::Rules());
    ASSERT_EQ(folders.List().size(), 1u);
    EXPECT_EQ(dp::PathToWide(folders.List()[0]), std::wstring(kUnicodeDocuments) + L"\\OrvFX\\");
}

TEST(SettingsFoldersWindows, AnAnsiVariableFailsStrictUtf8AndConvertsThroughTheCodePage) {
    // "Zoë" in the ANSI code page: 0xEB starts a three-byte UTF-8 sequence that never comes.
    ASSERT_EQ(GetACP(), 1252u) << "the expected text below is for code page 1252";
    ScopedVariable oneDrive("OneDrive", "");  // removed for this test
    ScopedVariable profile("USERPROFILE", "");
    ScopedVariable shared("PUBLIC", "C:\\Users\\Zo\xEB");
    const char* value = std::getenv("PUBLIC");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value, -1, nullptr, 0), 0);
    orv::SettingsFolders folders({&NoDocuments, &RealEnvironment}, dp::Rules());
    const std::string expected = "C:\\Users\\Zo\xEB\\Documents\\OrvFX\\";
    ASSERT_EQ(folders.List(), Strings{expected});
    EXPECT_EQ(dp::PathToWide(folders.List()[0]), L"C:\\Users\\Zo\x00EB\\Documents\\OrvFX\\");
}

TEST(SettingsFoldersWindows, PathToWide) {
    struct Case {
        const char* what;
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"empty", "", L""},
        {"ASCII", "C:\\Users\\ann\\", L"C:\\Users\\ann\\"},
        {"UTF-8", "C:\\Users\\Zo\xC3\xAB\\\xE6\x96\x87", L"C:\\Users\\Zo\x00EB\\\x6587"},
        {"ANSI (code page 1252)", "C:\\Users\\Zo\xEB", L"C:\\Users\\Zo\x00EB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dp::PathToWide(c.narrow), c.wide) << c.what;
    }
}

TEST(SettingsFoldersWindows, AVariableOutsideTheAnsiCodePageKeepsEveryCharacter) {
    // Set wide, as the system sets a user's OneDrive folder; the narrow runtime copy of the
    // environment would hold question marks in place of the Greek and Chinese letters.
    const wchar_t kFolder[] = L"C:\\Users\\\x0394\x03B5\x03BB\x03C4\x03B1\\\x6587\x66F8";
    ScopedVariable profile("USERPROFILE", "");
    ScopedVariable shared("PUBLIC", "");
    ASSERT_TRUE(SetEnvironmentVariableW(L"OneDrive", kFolder));
    const char* value = dp::EnvironmentVariable("OneDrive");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(dp::PathToWide(value), kFolder);
    orv::SettingsFolders folders({&NoDocuments, kSystem.environment}, dp::Rules());
    ASSERT_EQ(folders.List().size(), 1u);
    EXPECT_EQ(dp::PathToWide(folders.List()[0]), std::wstring(kFolder) + L"\\Documents\\OrvFX\\");
    SetEnvironmentVariableW(L"OneDrive", nullptr);
    EXPECT_EQ(dp::EnvironmentVariable("OneDrive"), nullptr);
}

TEST(SettingsFoldersWindows, FileCallsReachAFolderOutsideTheAnsiCodePage) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"orv_\x0394\x03B5\x03BB\x03C4\x03B1_" +
                                std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string utf8 = dp::WideToUtf8(folder.c_str()) + "\\";
    EXPECT_EQ(dp::PathToWide(utf8), folder + L"\\");

    EXPECT_FALSE(dp::FileExists(utf8 + "perf_on"));
    std::FILE* marker = _wfopen((folder + L"\\perf_on").c_str(), L"wb");
    ASSERT_NE(marker, nullptr);
    std::fclose(marker);
    EXPECT_TRUE(dp::FileExists(utf8 + "perf_on"));

    // Appending writes the bytes as given: no carriage return is added.
    ASSERT_TRUE(dp::AppendToFile(utf8 + "perf.log", "one\n"));
    ASSERT_TRUE(dp::AppendToFile(utf8 + "perf.log", "two\n"));
    std::FILE* log = _wfopen((folder + L"\\perf.log").c_str(), L"rb");
    ASSERT_NE(log, nullptr);
    char text[32] = {};
    const size_t read = std::fread(text, 1, sizeof(text) - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(text, read), "one\ntwo\n");
    EXPECT_FALSE(dp::AppendToFile(utf8 + "missing\\perf.log", "x\n"));

    DeleteFileW((folder + L"\\perf_on").c_str());
    DeleteFileW((folder + L"\\perf.log").c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
