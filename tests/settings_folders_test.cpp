// The settings folder list: its order rules on stand-in sources (the Windows rule set and
// this platform's), when it is built and rebuilt, and this platform's documents folder and
// file calls on real temporary folders.
#include "framework/diagnostics/diagnostics_platform.h"
#include "framework/diagnostics/settings_folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Stand-in sources: a documents folder and an environment the test sets, counting lookups.
struct Sources {
    // The state is static because the sources are handed over as plain function addresses, which
    // carry no object. It therefore outlives a test, so each test calls Reset before it builds a
    // folder list.
    static std::string documents;
    // Counts the calls to Documents since the last Reset, which lets a test prove that a lookup
    // was not repeated.
    static int documentsLookups;
    static std::map<std::string, std::string> environment;

    static std::string Documents() {
        ++documentsLookups;
        return documents;
    }
    // Like getenv, this keeps two cases apart: an absent name gives null, a name with an empty
    // value gives a pointer to "". The pointer refers to text held in the map, so it is good only
    // until that entry changes or Reset replaces the map.
    static const char* Environment(const char* name) {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    }
    static void Reset(std::string docs, std::map<std::string, std::string> env) {
        documents = std::move(docs);
        documentsLookups = 0;
        environment = std::move(env);
    }
};
std::string Sources::documents;
int Sources::documentsLookups = 0;
std::map<std::string, std::string> Sources::environment;

const orv::SettingsSources kStandIns = {&Sources::Documents, &Sources::Environment};

// The rule set of Windows, where the search has four candidates.
const char* const kWindowsVariables[] = {"OneDrive", "USERPROFILE", "PUBLIC", nullptr};
// The first suffix goes after the documents folder, the second after a variable's value:
// "C:\Users\ann\Documents" gains "\OrvFX\", while "C:\Users\ann" gains "\Documents\OrvFX\". The
// null entry ends the variable list.
const orv::diagnostics_platform::FolderRules kWindowsRules = {
    "\\OrvFX\\", "\\Documents\\OrvFX\\", kWindowsVariables};

TEST(SettingsFolders, CandidatesInOrderAndOnlyFromSourcesThatExist) {
    struct Case {
        const char* what;
        std::string documents;
        std::map<std::string, std::string> environment;
        Strings expected;
    };
    // The expected order follows kWindowsVariables, not the map, which sorts PUBLIC before
    // USERPROFILE. HOMEDRIVE in the last case is not among the rule set's variables, so it adds
    // nothing.
    const Case cases[] = {
        {"a standard installation: four folders, the first and third the same",
         "C:\\Users\\ann\\Documents",
         {{"OneDrive", "C:\\Users\\ann\\OneDrive"},
          {"USERPROFILE", "C:\\Users\\ann"},
          {"PUBLIC", "C:\\Users\\Public"}},
         {"C:\\Users\\ann\\Documents\\OrvFX\\", "C:\\Users\\ann\\OneDrive\\Documents\\OrvFX\\",
          "C:\\Users\\ann\\Documents\\OrvFX\\", "C:\\Users\\Public\\Documents\\OrvFX\\"}},
        {"no shell folder",
         "",
         {{"USERPROFILE", "C:\\Users\\ann"}, {"PUBLIC", "C:\\Users\\Public"}},
         {"C:\\Users\\ann\\Documents\\OrvFX\\", "C:\\Users\\Public\\Documents\\OrvFX\\"}},
        {"a variable with an empty value adds the suffix alone",
         "",
         {{"PUBLIC", ""}},
         {"\\Documents\\OrvFX\\"}},
        {"nothing at all", "", {{"HOMEDRIVE", "C:"}}, {}},
    };
    for (const Case& c : cases) {
        Sources::Reset(c.documents, c.environment);
        // A new object for each case, because a list that holds a folder is kept and would hide
        // the next case's sources.
        orv::SettingsFolders folders(kStandIns, kWindowsRules);
        EXPECT_EQ(folders.List(), c.expected) << c.what;
    }
}

TEST(SettingsFolders, ThisPlatformListsDocumentsThenHome) {
    Sources::Reset("/home/ann/Documents", {{"HOME", "/home/ann"}});
    orv::SettingsFolders folders(kStandIns, orv::diagnostics_platform::Rules());
    // Here the home folder takes the short suffix too: "/home/ann" becomes "/home/ann/OrvFX/",
    // with no Documents in between.
    EXPECT_EQ(folders.List(), (Strings{"/home/ann/Documents/OrvFX/", "/home/ann/OrvFX/"}));
}

TEST(SettingsFolders, AnEmptyListIsBuiltAgainAndAFullOneNever) {
    Sources::Reset("", {});
    orv::SettingsFolders folders(kStandIns, kWindowsRules);
    EXPECT_TRUE(folders.List().empty());
    // The environment is read again; the documents folder is not looked up again.
    Sources::documents = "D:\\Docs";
    Sources::environment["PUBLIC"] = "C:\\Users\\Public";
    // A second lookup of the documents folder would put "D:\Docs\OrvFX\" at the front of this
    // list.
    EXPECT_EQ(folders.List(), Strings{"C:\\Users\\Public\\Documents\\OrvFX\\"});
    EXPECT_EQ(Sources::documentsLookups, 1);
    // Once it holds a folder, changes are not seen.
    Sources::environment["OneDrive"] = "E:\\Cloud";
    // OneDrive ranks before PUBLIC, so a rebuild would show "E:\Cloud\Documents\OrvFX\" first.
    EXPECT_EQ(folders.List(), Strings{"C:\\Users\\Public\\Documents\\OrvFX\\"});
    EXPECT_EQ(Sources::documentsLookups, 1);
}

// ---- This platform's documents folder and file calls ------------------------------------------

// Sets or removes environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves its value; a later one would otherwise record the
        // test's own value as the original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied because the pointer from getenv may not survive the setenv or
            // unsetenv below. An empty optional records that the variable was absent, which
            // differs from an empty value.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Runs on an early return from a failed assertion as well, so later tests in the process see
    // the original environment.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DocumentsFolder, XdgDirectoryThenUserDirsThenDocumentsInHome) {
    orv::test::TempDir temp("documents");
    const std::string home = temp.Path("home");
    struct Case {
        const char* what;
        std::optional<std::string> xdgDocuments;
        const char* userDirsLine;  // null: no user-dirs.dirs
        std::optional<std::string> homeValue;
        std::string expected;
    };
    // No case creates the documents folder it expects, so the result is a name and not proof that
    // the folder exists.
    const Case cases[] = {
        {"from the environment, trailing slash dropped", home + "/Papers/", nullptr, home,
         home + "/Papers"},
        {"from user-dirs.dirs under $HOME", std::nullopt,
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home, home + "/Dokumente"},
        {"from user-dirs.dirs, absolute", std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/docs\"", home,
         "/srv/docs"},
        {"$HOME alone switches the folder off", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME\"",
         home, home + "/Documents"},
        {"an escaped entry is not guessed at", std::nullopt,
         "XDG_DOCUMENTS_DIR=\"$HOME/My\\ Docs\"", home, home + "/Documents"},
        {"no user-dirs.dirs", std::nullopt, nullptr, home, home + "/Documents"},
        {"no home either", std::nullopt, nullptr, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Clears the user-dirs.dirs of the case before, so a case with a null line really runs
        // without the file.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home + "/.config");
        if (c.userDirsLine) {
            // The unnamed stream is destroyed at the end of the statement, which flushes and
            // closes the file before DocumentsFolder reads it. The comment and desktop lines come
            // first, so the lookup has to pass over entries that are not its own.
            std::ofstream(home + "/.config/user-dirs.dirs")
                << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                << c.userDirsLine << "\n";
        }
        // Declared inside the loop so that each case's variables are put back before the next case
        // sets its own.
        ScopedEnvironment env;
        env.Set("XDG_DOCUMENTS_DIR", c.xdgDocuments);
        // Without this, a value set on the machine running the test could direct the lookup away
        // from the .config folder written above.
        env.Set("XDG_CONFIG_HOME", std::nullopt);
        env.Set("HOME", c.homeValue);
        EXPECT_EQ(orv::diagnostics_platform::DocumentsFolder(), c.expected) << c.what;
    }
}

TEST(DiagnosticsFiles, AppendsBytesAsGivenAndFailsWhereNoFolderIs) {
    orv::test::TempDir temp("files");
    namespace dp = orv::diagnostics_platform;
    const std::string log = temp.Path("perf.log");
    EXPECT_FALSE(dp::FileExists(log));
    ASSERT_TRUE(dp::AppendToFile(log, "one\n"));
    ASSERT_TRUE(dp::AppendToFile(log, "two\r\n"));
    EXPECT_TRUE(dp::FileExists(log));
    // Binary mode matches the purpose of the check: the bytes are compared with no line-ending
    // translation on reading, so "\n" and "\r\n" must both come back as written.
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo\r\n");
    // Missing folders are not created.
    EXPECT_FALSE(dp::AppendToFile(temp.Path("OrvFX/perf.log"), "x\n"));
    // Checks the folder itself, since a failed append alone would not show whether it had been
    // created on the way.
    EXPECT_FALSE(std::filesystem::exists(temp.Path("OrvFX")));
}

}  // namespace
