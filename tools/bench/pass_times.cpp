/*
 * Turns the text reports of the pass timer back into milliseconds per measured frame.
 * StderrCapture points descriptor 2 at a temporary file, SlotRecorder pulls new text from it and
 * cuts it into lines, and ParsePassLine tells reports from other output. The calls must run Begin,
 * Align, measured frames, Finish, End: Align makes the first measured frame open a window, so that
 * Finish can work out how many reports to expect and divide their sums by the rendered frames.
 */
#include "pass_times.h"

#include "framework/diagnostics/pass_timer.h"

#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

// Frames per report line of the pass timer.
constexpr int kWindow = 30;

const char* SkipBlanks(const char* at) {
    while (std::isspace(static_cast<unsigned char>(*at))) ++at;
    return at;
}

}  // namespace

bool ParsePassLine(const std::string& line, SlotMs* means) {
    const char* at = line.c_str();
    const size_t prefix = std::strlen(orv::kPassLinePrefix);
    if (line.compare(0, prefix, orv::kPassLinePrefix) != 0) {
        return false;
    }
    at += prefix;
    // Figures gather in a local, so a line rejected halfway leaves the caller's array untouched.
    SlotMs values{};
    // Each slot's name from the timer's own table, then its figure.
    for (int k = 0; k < kSlots; ++k) {
        at = SkipBlanks(at);
        const size_t name = std::strlen(orv::kSlotNames[k]);
        if (std::strncmp(at, orv::kSlotNames[k], name) != 0) {
            return false;
        }
        at = SkipBlanks(at + name);
        char* end = nullptr;
        values[k] = std::strtod(at, &end);
        if (end == at) {
            return false;
        }
        at = end;
    }
    // Nothing after the last figure but the line end.
    if (*at != '\0' && *at != '\n' && *at != '\r') {
        return false;
    }
    *means = values;
    return true;
}

// ---- StderrCapture ------------------------------------------------------------------------------

StderrCapture::~StderrCapture() {
    if (file_ != nullptr) {
        End();
    }
}

bool StderrCapture::Begin(std::string* error) {
    // Text still buffered in the stream belongs to the real standard error, so it goes out before
    // the descriptor changes.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) {
        *error = std::string("no temporary file for standard error: ") + std::strerror(errno);
        return false;
    }
    savedFd_ = dup(STDERR_FILENO);
    if (savedFd_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
        *error = std::string("cannot divert standard error: ") + std::strerror(errno);
        if (savedFd_ >= 0) {
            close(savedFd_);
            savedFd_ = -1;
        }
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    readOffset_ = 0;
    return true;
}

std::string StderrCapture::TakeNew() {
    if (file_ == nullptr) {
        return {};
    }
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    // The writes went through descriptor 2, not this stream: read by position.
    for (;;) {
        // pread leaves the file offset alone; descriptor 2 shares it, so later writes still land
        // at the end.
        const ssize_t got = pread(fileno(file_), buffer, sizeof(buffer), readOffset_);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        readOffset_ += got;
    }
    return text;
}

std::string StderrCapture::End() {
    std::string rest = TakeNew();
    if (file_ != nullptr) {
        dup2(savedFd_, STDERR_FILENO);
        close(savedFd_);
        savedFd_ = -1;
        std::fclose(file_);
        file_ = nullptr;
    }
    return rest;
}

// ---- SlotRecorder -------------------------------------------------------------------------------

bool SlotRecorder::Begin(std::string* error) {
    if (!orv::pass_timer::Enabled()) {
        *error = "the in-process pass timer is off: FX_PASS_TIMES was not set when the bench started";
        return false;
    }
    sums_ = {};
    frames_ = 0;
    lines_ = 0;
    pending_.clear();
    other_.clear();
    return capture_.Begin(error);
}

int SlotRecorder::Collect(bool keepSums) {
    pending_ += capture_.TakeNew();
    int found = 0;
    size_t start = 0;
    for (size_t end = pending_.find('\n'); end != std::string::npos;
         start = end + 1, end = pending_.find('\n', start)) {
        // The newline stays in the line, so other output is handed back as it was written.
        const std::string line = pending_.substr(start, end + 1 - start);
        SlotMs means{};
        if (ParsePassLine(line, &means)) {
            ++found;
            if (keepSums) {
                for (int k = 0; k < kSlots; ++k) {
                    // A printed mean covers a whole window, so a mean of 2 ms stands for 60 ms in
                    // total.
                    sums_[k] += means[k] * kWindow;
                }
            }
        } else {
            other_ += line;
        }
    }
    // Text after the last newline waits here for its remainder, to be joined by the next call.
    pending_.erase(0, start);
    return found;
}

bool SlotRecorder::Align(std::string* error) {
    // The warm-up's own reports, if any, are of no interest.
    Collect(false);
    // One window of frame ends is enough from any position: with 12 frames already counted, the
    // 18th end brings the report.
    for (int i = 0; i < kWindow; ++i) {
        orv::pass_timer::FrameEnd();
        if (Collect(false) > 0) {
            sums_ = {};
            frames_ = 0;
            lines_ = 0;
            return true;
        }
    }
    *error = "the pass timer printed no report within " + std::to_string(kWindow) + " frame ends";
    return false;
}

bool SlotRecorder::Finish(SlotMs* perFrame, std::string* error) {
    if (frames_ <= 0) {
        *error = "no measured frame";
        return false;
    }
    // Rounded up, since a part window also ends in one report: 10 frames want 1, 45 want 2.
    const int wanted = (frames_ + kWindow - 1) / kWindow;
    lines_ += Collect(true);
    // Empty frames fill the last window; after 45 frames, 15 of them bring the second report.
    for (int i = 0; i < kWindow && lines_ < wanted; ++i) {
        orv::pass_timer::FrameEnd();
        lines_ += Collect(true);
    }
    if (lines_ != wanted) {
        *error = "expected " + std::to_string(wanted) + " pass timer report(s) for " +
                 std::to_string(frames_) + " frames, read " + std::to_string(lines_);
        return false;
    }
    // Empty frames add no time, so the divisor is the rendered frames alone: 10 frames and a
    // printed 2 ms make 60 / 10 = 6 ms.
    for (int k = 0; k < kSlots; ++k) {
        (*perFrame)[k] = sums_[k] / frames_;
    }
    return true;
}

std::string SlotRecorder::End() {
    pending_ += capture_.End();
    std::string rest = other_ + pending_;
    other_.clear();
    pending_.clear();
    return rest;
}

}  // namespace bench
