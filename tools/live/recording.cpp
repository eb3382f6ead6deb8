/*
 * Writes live pictures into a clip of fixed rate: elapsed time gives the number of frames the clip
 * should hold, and the latest picture is written until it holds them. Start opens the writer,
 * Offer brings pictures with their times, and Stop or Abandon ends the take, with active_ deciding
 * whether a call has any effect. Room is checked before each frame, so that a take can still be
 * closed when space runs short.
 */
#include "live/recording.h"

#include "render/render_run.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace live {
namespace {

// What finishing a file needs beyond its frames: the muxer's buffer not yet written, the
// trailer, and the index, which grows by a few dozen bytes a frame.
constexpr unsigned long long kFinishReserve = 320ull * 1024;
constexpr unsigned long long kIndexBytesPerFrame = 64;

unsigned long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A file that cannot be measured counts as empty.
    return ec ? 0 : static_cast<unsigned long long>(size);
}

}  // namespace

int FramesDue(double elapsed, double fps) {
    // Written as negations so that NaN is caught as well. At 30 fps, 0 seconds gives 1 frame, 0.05
    // gives 2 and 0.1 gives 4.
    if (!(elapsed >= 0.0) || !(fps > 0.0)) {
        return 0;
    }
    // A picture exactly on a slot's start fills that slot, whatever the rounding of the clock.
    return static_cast<int>(std::floor(elapsed * fps + 1e-6)) + 1;
}

int FramesAtStop(double elapsed, double fps) {
    if (!(elapsed >= 0.0) || !(fps > 0.0)) {
        return 1;
    }
    // One second at 30 fps gives 30 frames, where FramesDue would give 31; 0.01 seconds rounds to
    // 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::llround(elapsed * fps)));
}

std::string TakePath(const std::string& requested, bool firstTake, bool overwrite,
                     const std::string& folder, std::time_t now) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The requested name is used as it stands for the first take only; later takes get a time
    // stamp even if the name is free.
    if (!requested.empty() && firstTake && (overwrite || !fs::exists(requested, ec))) {
        return requested;
    }
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    fs::path base;
    std::string ext = ".mov";
    if (requested.empty()) {
        base = fs::path(folder.empty() ? "." : folder) / ("tidewash-live-" + std::string(stamp));
    } else {
        const fs::path r(requested);
        ext = r.extension().string();
        base = r.parent_path() / (r.stem().string() + "-" + stamp);
    }
    std::string candidate = base.string() + ext;
    // Two takes within one second share a stamp, and the second of them gets "-2".
    for (int n = 2; fs::exists(candidate, ec); ++n) {
        candidate = base.string() + "-" + std::to_string(n) + ext;
    }
    return candidate;
}

bool RoomFor(const std::string& folder, unsigned long long fileSize, unsigned long long needed) {
    struct statvfs fs {};
    // A figure that cannot be read sets no limit here, which leaves it to the write to fail.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0) {
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
        const unsigned long long free =
            static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
        if (free < needed) {
            return false;
        }
    }
    struct rlimit limit {};
    // Going past this limit raises a signal that ends the process by default, so it has to be
    // noticed before the write.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const unsigned long long most = static_cast<unsigned long long>(limit.rlim_cur);
        // The first test keeps the unsigned subtraction from wrapping round.
        if (fileSize >= most || most - fileSize < needed) {
            return false;
        }
    }
    return true;
}

void Recording::NameTheUsersFile(std::string* message) const {
    const std::string& temporary = writer_.TemporaryPath();
    if (temporary.empty() || path_.empty()) {
        return;
    }
    // The search resumes after the inserted path, so it ends even if that path contains the
    // temporary name.
    for (std::size_t at = message->find(temporary); at != std::string::npos;
         at = message->find(temporary, at + path_.size())) {
        message->replace(at, temporary.size(), path_);
    }
}

bool Recording::Start(const std::string& path, const render::ClipFormat& format, int width,
                      int height, double fps, bool* missingEncoder, std::string* error) {
    int num = 30, den = 1;
    render::ClipRate(0, 1, fps, 1, &num, &den);
    // Set before opening, because NameTheUsersFile needs it if Open fails.
    path_ = path;
    if (!writer_.Open(path, format, width, height, num, den, missingEncoder, error)) {
        NameTheUsersFile(error);
        return false;
    }
    folder_ = std::filesystem::path(path).parent_path().string();
    fps_ = fps;
    start_ = -1.0;
    written_ = 0;
    // Until a frame has been measured: a raw picture's size, more than any codec makes of it.
    largestFrame_ = static_cast<unsigned long long>(width) * height * 4;
    last_ = fxhost::ImageRGBA8();
    active_ = true;
    finished_ = false;
    return true;
}

bool Recording::WriteUpTo(int frames, std::string* error) {
    while (written_ < frames) {
        const unsigned long long before = FileSize(writer_.TemporaryPath());
        // Room for two of the largest frames plus the closing data. A first frame of 1920x1080
        // asks for 2 * 8294400 + 327680 + 64 = 16916544 bytes.
        const unsigned long long needed =
            2 * largestFrame_ + kFinishReserve + kIndexBytesPerFrame * (written_ + 1);
        if (!RoomFor(folder_, before, needed)) {
            *error = "the recording's folder is full";
            return false;
        }
        std::string why;
        // The time comes from the frame's place in the grid, not from the clock: frame 15 at 30
        // fps lies at 0.5 seconds.
        if (!writer_.Write(last_, written_ / fps_, &why)) {
            NameTheUsersFile(&why);
            *error = why;
            return false;
        }
        const unsigned long long after = FileSize(writer_.TemporaryPath());
        // No growth says nothing about a frame's size, as data may still be buffered. Growth on
        // the second frame replaces the raw estimate; after that the figure can only rise.
        if (written_ > 0 && after > before) {
            // The first frame's growth is the file's header as much as the frame's.
            largestFrame_ = written_ == 1 ? after - before : std::max(largestFrame_, after - before);
        }
        ++written_;
    }
    return true;
}

bool Recording::Close(std::string* error) {
    // Cleared first, whatever Finish returns, so that Offer can see that the take was already
    // closed or abandoned.
    active_ = false;
    last_ = fxhost::ImageRGBA8();
    if (writer_.Finish(error)) {
        finished_ = true;
        return true;
    }
    NameTheUsersFile(error);
    writer_.Abandon();
    return false;
}

bool Recording::Wants(double now) const {
    // With 2 frames written at 30 fps, a picture at 0.05 seconds is not wanted, and one at 0.07
    // is, as the third slot has begun.
    return active_ && (start_ < 0.0 || FramesDue(now - start_, fps_) > written_);
}

void Recording::Offer(const fxhost::ImageRGBA8& premultiplied, double now, std::string* ended) {
    if (!active_) {
        return;
    }
    if (start_ < 0.0) {
        start_ = now;
    }
    // Replaced before writing, so slots missed since the previous picture are filled with the new
    // one.
    last_ = premultiplied;
    std::string why;
    if (WriteUpTo(FramesDue(now - start_, fps_), &why)) {
        return;
    }
    std::string closing;
    // Close is tried only with a frame in the clip; the message then gives both the cause and what
    // was kept.
    if (written_ > 0 && Close(&closing)) {
        *ended = why + ": the take ends with " + std::to_string(written_) + " frames in '" +
                 path_ + "'";
    } else {
        // Still active means Close was not called, since it abandons the writer itself when it
        // fails.
        if (active_) {
            active_ = false;
            writer_.Abandon();
        }
        *ended = why + ": the take '" + path_ + "' could not be kept" +
                 (closing.empty() ? "" : " (" + closing + ")");
    }
}

bool Recording::Stop(double now, std::string* error) {
    if (!active_) {
        // Covers a take that Offer has already ended.
        return true;
    }
    std::string why;
    // A failed write is fatal only with no frame in the clip; otherwise control goes on to Close,
    // which finishes what there is.
    if (start_ >= 0.0 && !WriteUpTo(FramesAtStop(now - start_, fps_), &why) && written_ == 0) {
        active_ = false;
        writer_.Abandon();
        *error = why;
        return false;
    }
    if (written_ == 0) {
        // Stopped before its first picture: nothing to keep.
        active_ = false;
        writer_.Abandon();
        *error = "no picture was recorded";
        return false;
    }
    return Close(error);
}

void Recording::Abandon() {
    if (active_) {
        active_ = false;
        writer_.Abandon();
    }
}

}  // namespace live
