/*
 * Runs a child process with its standard output and error redirected to two files in a scratch
 * folder. StartTool builds the argument and environment arrays, spawns the child and returns
 * without waiting. FinishTool takes that record, blocks until the child ends, then reads and
 * deletes the files. Their names are fixed, so tools running at the same time need separate
 * scratch folders.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>

extern char** environ;

namespace orv::test {
namespace fs = std::filesystem;

namespace {

// This process's environment with `env` applied.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Names are compared up to the first '=', so "LANG=C" drops the inherited LANG here and is
        // appended below, while "LANG=" is only dropped.
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
            return v.substr(0, v.find('=')) == name;
        });
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    for (const std::string& v : env) {
        if (!v.empty() && v.back() != '=') {
            environment.push_back(v);
        }
    }
    return environment;
}

// The pointers refer to the strings' own buffers, so `strings` must outlive the result and stay
// unmodified. The closing null ends the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

StartedTool StartTool(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& scratch, const fs::path& cwd,
                      const std::vector<std::string>& env) {
    StartedTool started;
    started.outPath = (scratch / "tool.stdout").string();
    started.errPath = (scratch / "tool.stderr").string();
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(all);
    std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, started.outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, started.errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn has no working folder of its own: change into it around the call.
    const fs::path here = fs::current_path();
    // The folder is process-wide, so other threads see the change too. A relative `program` or
    // `scratch` is resolved by the child against `cwd`.
    if (!cwd.empty()) {
        fs::current_path(cwd);
    }
    const int spawned =
        posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (!cwd.empty()) {
        fs::current_path(here);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // A negative pid tells FinishTool that there is no child to wait for; waitpid with -1
        // would wait for any child.
        started.pid = -1;
        started.failure = "cannot start " + program;
    }
    return started;
}

ToolRun FinishTool(const StartedTool& started) {
    ToolRun run;
    if (started.pid < 0) {
        run.err = started.failure;
        return run;
    }
    int status = 0;
    waitpid(started.pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(started.outPath);
    run.err = ReadFile(started.errPath);
    fs::remove(started.outPath);
    fs::remove(started.errPath);
    return run;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orv::test
