/*
 * Formats render progress and decides when to print it. Update either redraws a terminal bar at a
 * limited rate or prints a line when a quarter is passed, and Finish prints the closing line in
 * both modes. The rate shown is the average since construction, so the object should be made just
 * before the first frame.
 */
#include "render/progress.h"

#include <algorithm>

namespace render {

std::string FormatProgressBar(const std::string& label, int done, int total, double fps,
                              int barWidth) {
    // The cap matters when done exceeds total: without it barWidth - filled would go negative and
    // turn into a huge size_t. For 12 of 60 with 30 cells, 6 are filled.
    const int filled = total > 0 ? std::min(barWidth, done * barWidth / total) : 0;
    char counts[64];
    std::snprintf(counts, sizeof(counts), "] %d/%d %6.1f fps", done, total, fps);
    return label + " [" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(barWidth - filled), '.') + counts;
}

std::string FormatProgressLine(const std::string& label, int done, int total, double fps) {
    char text[96];
    // A run with no frames counts as complete, which also avoids dividing by zero.
    const int percent = total > 0 ? done * 100 / total : 100;
    std::snprintf(text, sizeof(text), ": %d/%d frames (%d%%), %.1f fps", done, total, percent,
                  fps);
    return label + text;
}

Progress::Progress(std::FILE* stream, bool terminal, std::string label, int total)
    : stream_(stream),
      terminal_(terminal),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

double Progress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double Progress::Fps(int done) const {
    const double seconds = Seconds();
    return seconds > 0.0 ? done / seconds : 0.0;
}

void Progress::Update(int done) {
    if (terminal_) {
        // Redrawing a terminal line costs little, but ten times a second is plenty.
        const auto now = std::chrono::steady_clock::now();
        // The last frame is drawn however recent the previous redraw was.
        if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) {
            return;
        }
        lastDraw_ = now;
        std::fprintf(stream_, "\r%s",
                     FormatProgressBar(label_, done, total_, Fps(done), 30).c_str());
        std::fflush(stream_);
        return;
    }
    // Quarters only; the last line is Finish's.
    if (done < total_ && nextQuarter_ < 4 && done * 4 >= nextQuarter_ * total_) {
        std::fprintf(stream_, "%s\n", FormatProgressLine(label_, done, total_, Fps(done)).c_str());
        // One update can pass several quarters: with 2 frames in total, done = 1 satisfies
        // quarters 1 and 2, so one line covers both and nextQuarter_ becomes 3.
        while (nextQuarter_ < 4 && done * 4 >= nextQuarter_ * total_) {
            ++nextQuarter_;
        }
    }
}

void Progress::Finish(int done) {
    if (terminal_) {
        std::fprintf(stream_, "\r%s\n",
                     FormatProgressBar(label_, done, total_, Fps(done), 30).c_str());
    } else {
        std::fprintf(stream_, "%s\n", FormatProgressLine(label_, done, total_, Fps(done)).c_str());
    }
    std::fflush(stream_);
}

}  // namespace render
