/*
 * Compares a file's presence, time and size with a known stamp and reports a change once two looks
 * in a row agree on the new one. Changed() therefore has to be polled.
 */
#include "live/file_watch.h"

#include <filesystem>
#include <system_error>

namespace live {

FileWatch::FileWatch(std::string path) : path_(std::move(path)) { Rebase(); }

FileWatch::Stamp FileWatch::Look() const {
    Stamp stamp;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path_, ec);
    if (ec) {
        return stamp;
    }
    const auto size = std::filesystem::file_size(path_, ec);
    // A file that vanishes between the two queries counts as missing.
    if (ec) {
        return stamp;
    }
    stamp.exists = true;
    stamp.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    stamp.size = size;
    return stamp;
}

void FileWatch::Rebase() {
    known_ = Look();
    hasPending_ = false;
}

bool FileWatch::Changed() {
    const Stamp now = Look();
    if (now == known_) {
        hasPending_ = false;
        return false;
    }
    // A missing file is a build in the middle of replacing it: wait for it to come back.
    if (!now.exists) {
        hasPending_ = false;
        return false;
    }
    // With A known, looks giving B, C, C return false, false, true, and C becomes known.
    if (!hasPending_ || !(now == pending_)) {
        pending_ = now;
        hasPending_ = true;
        return false;
    }
    known_ = now;
    hasPending_ = false;
    return true;
}

}  // namespace live
