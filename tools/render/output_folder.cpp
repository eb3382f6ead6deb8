/*
 * Decides whether a render can write into a folder, creates it, builds the paths inside it and
 * removes what a run should not leave there. CheckOutputFolder stands alone and changes nothing on
 * disk. OutputFolder::Create stores the folder and the outermost part it had to make; the other
 * methods read that state, so Create comes first. FrameFileName both builds frame paths and
 * confirms, during cleanup, that a file on disk has exactly the name a render would give it.
 */
#include "render/output_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#define RENDER_ACCESS _access
#define RENDER_W_OK 2
#else
#include <unistd.h>
#define RENDER_ACCESS access
#define RENDER_W_OK W_OK
#endif

namespace render {
namespace {

namespace fs = std::filesystem;

// A frame file written by this tool: "frame_" and at least five digits, ".png".
bool IsFrameFileName(const std::string& name, int* frame) {
    const std::string prefix = "frame_";
    const std::string suffix = ".png";
    // The length test comes first, so the suffix position cannot wrap below zero; the shortest
    // match has 6 + 5 + 4 = 15 characters.
    if (name.size() < prefix.size() + 5 + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix)) {
        return false;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits are at most 999999999, which fits an int, so std::stoi cannot throw.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *frame = std::stoi(digits);
    // Formatting the number again rejects extra zeros: "frame_000012.png" gives 12, whose name is
    // "frame_00012.png".
    return FrameFileName(*frame) == name;
}

}  // namespace

std::string FrameFileName(int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%05d.png", frame);
    return name;
}

bool CheckOutputFolder(const std::string& dir, std::string* error) {
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(dir), ec);
    if (ec) {
        *error = "cannot use the output folder '" + dir + "': " + ec.message();
        return false;
    }
    // Walk up to the nearest part that exists: it must be a folder we may write into.
    while (!fs::exists(path, ec)) {
        // A root is its own parent, so this ends the walk when not even the root exists.
        if (!path.has_parent_path() || path.parent_path() == path) {
            break;
        }
        path = path.parent_path();
    }
    if (!fs::is_directory(path, ec)) {
        *error = "cannot create the output folder '" + dir + "': '" + path.string() +
                 "' is not a folder";
        return false;
    }
    if (RENDER_ACCESS(path.string().c_str(), RENDER_W_OK) != 0) {
        *error = "cannot write into '" + path.string() + "' (for the output folder '" + dir +
                 "')";
        return false;
    }
    return true;
}

bool OutputFolder::Create(const std::string& dir, std::string* error) {
    dir_ = dir;
    // Cleared first, so a Create that fails or finds its folder present leaves DiscardIfUnused
    // nothing to remove.
    createdTop_.clear();
    std::error_code ec;
    // Remember the outermost missing folder so a failed run can take back what it made.
    fs::path missing;
    // Must run before create_directories. With only /a present, /a/b/c sets missing to /a/b/c and
    // then to /a/b, which stays.
    for (fs::path p = fs::absolute(fs::path(dir), ec); !ec && !fs::exists(p, ec);
         p = p.parent_path()) {
        missing = p;
        if (!p.has_parent_path() || p.parent_path() == p) {
            break;
        }
    }
    fs::create_directories(fs::path(dir), ec);
    if (ec || !fs::is_directory(fs::path(dir))) {
        *error = "cannot create the output folder '" + dir + "': " +
                 (ec ? ec.message() : std::string("a file is in the way"));
        return false;
    }
    if (!missing.empty()) {
        createdTop_ = missing.string();
    }
    // The folder may exist and still refuse files (read-only mount, permissions).
    const fs::path probe = fs::path(dir) / ".tidewash-render-probe";
    {
        std::ofstream file(probe, std::ios::binary);
        // The stream buffers the byte, so only the flush shows whether the write itself succeeds.
        if (!file || !(file << 'x') || !(file.flush())) {
            *error = "cannot write into the output folder '" + dir + "'";
            // Windows will not delete an open file, and DiscardIfUnused needs the probe gone to
            // find the folder empty.
            file.close();
            fs::remove(probe, ec);
            DiscardIfUnused();
            return false;
        }
    }
    fs::remove(probe, ec);
    return true;
}

std::string OutputFolder::FramePath(int frame) const {
    return (fs::path(dir_) / FrameFileName(frame)).string();
}

std::string OutputFolder::SheetPath() const {
    return (fs::path(dir_) / kSheetFileName).string();
}

void OutputFolder::RemoveStaleFrames(const std::set<int>& written) const {
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(dir_), ec), end; !ec && it != end;
         it.increment(ec)) {
        int frame = 0;
        if (IsFrameFileName(it->path().filename().string(), &frame) && !written.count(frame)) {
            // A separate code, because an error in ec would end the loop at the first file that
            // cannot be deleted.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

void OutputFolder::DiscardIfUnused() const {
    if (createdTop_.empty()) {
        return;
    }
    // Innermost first; fs::remove refuses a folder that is not empty, which is the point.
    std::error_code ec;
    const fs::path top(createdTop_);
    // A relative dir_ is resolved again here, so the working directory must be the same as during
    // Create. The test against top follows the removal, so top goes too and its parent stays.
    for (fs::path p = fs::absolute(fs::path(dir_), ec); !ec && !p.empty();
         p = p.parent_path()) {
        if (!fs::remove(p, ec) || ec || p == top) {
            break;
        }
    }
}

}  // namespace render
