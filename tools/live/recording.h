// A take of the live output: a clip at a fixed rate that lasts as long as the time it covers,
// as a screen recorder makes it. Whatever the window's rate, each rendered picture is written
// as often as the clip's frame grid has come due since the last one: repeated when the window
// is slower than the clip, left out when it is faster. The take's clock starts at its first
// picture (the wall clock, or the host time of a stepped run).
//
// A take never ends the show: when its folder runs short of room for the next frame and the
// file's index it stops early and is finished as a playable clip; a write that fails anyway
// finishes what it can. Each take has a name of its own; TakePath finds one.
#pragma once

#include "fxhost/image.h"
#include "render/clip_format.h"
#include "render/clip_writer.h"

#include <ctime>
#include <string>

namespace live {

// Frames the clip should hold once a picture at `elapsed` seconds from the take's first
// picture is written, at `fps` frames a second: every slot whose start has been reached.
int FramesDue(double elapsed, double fps);
// Frames of a take stopped `elapsed` seconds after its first picture: its length rounded to the
// frame grid, at least the one picture.
int FramesAtStop(double elapsed, double fps);

// A file name for a new take that names no existing file: `requested` for the first take when
// it is free (or `overwrite`); otherwise NAME-YYYYMMDD-HHMMSS.EXT from `requested` (or
// tidewash-live-YYYYMMDD-HHMMSS.mov in `folder` without one), with -2, -3, ... when taken.
std::string TakePath(const std::string& requested, bool firstTake, bool overwrite,
                     const std::string& folder, std::time_t now);

// Whether `folder` and the file-size limit leave `needed` bytes for a file now `fileSize` long.
bool RoomFor(const std::string& folder, unsigned long long fileSize, unsigned long long needed);

class Recording {
public:
    // Opens the take's file. False with a message (and `*missingEncoder` for an encoder this
    // FFmpeg lacks).
    bool Start(const std::string& path, const render::ClipFormat& format, int width, int height,
               double fps, bool* missingEncoder, std::string* error);
    bool Active() const { return active_; }
    // Whether its first picture has come (its clock runs from that picture's time).
    bool Started() const { return start_ >= 0.0; }
    // Whether a picture at `now` would be written (the take's first, or a slot come due).
    bool Wants(double now) const;
    // The picture rendered at `now` (any clock in seconds); the first starts the take's clock.
    // When the take had to end early, it is finished and `*ended` says why.
    void Offer(const fxhost::ImageRGBA8& premultiplied, double now, std::string* ended);
    // Fills the clip up to `now` with the last picture and finishes the file. False with a
    // message when the file could not be completed (it is then removed).
    bool Stop(double now, std::string* error);
    // Ends without a file (the session failed before it showed anything).
    void Abandon();

    // The take's file; once it has ended, whether the file was completed.
    bool Finished() const { return finished_; }
    const std::string& Path() const { return path_; }
    int Frames() const { return written_; }
    double Fps() const { return fps_; }

private:
    bool WriteUpTo(int frames, std::string* error);
    bool Close(std::string* error);
    // Messages name the file the user asked for, never the temporary one beside it.
    void NameTheUsersFile(std::string* message) const;

    render::ClipWriter writer_;
    std::string path_;
    std::string folder_;
    bool active_ = false;
    bool finished_ = false;
    double fps_ = 30.0;
    double start_ = -1.0;
    int written_ = 0;
    unsigned long long largestFrame_ = 0;  // bytes one frame has added to the file at most
    fxhost::ImageRGBA8 last_;
};

}  // namespace live
