// Sections: pattern rules; PNG header; planning; frames.
#include "render/frame_source.h"

#include "fxhost/png_io.h"
#include "render/pixel_alpha.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace render {
namespace {

namespace fs = std::filesystem;

// ---- Pattern rules ----------------------------------------------------------------------------

// A printf field "%d" or "%0Nd": where it starts, how long it is, and its digit count (0 for
// plain "%d").
struct NumberField {
    // npos means that no usable field was found; callers test this member and not the length.
    std::size_t at = std::string::npos;
    std::size_t length = 0;
    int digits = 0;
};

// Each early return leaves `at` at npos, so a malformed field counts as no field. In "f%04d.png"
// the field starts at 1, is 4 characters long and has 4 digits.
NumberField FindNumberField(const std::string& name) {
    NumberField field;
    const std::size_t percent = name.find('%');
    if (percent == std::string::npos) {
        return field;
    }
    std::size_t i = percent + 1;
    int digits = 0;
    // Only a zero-padded width is read here. "%4d" skips this block and then fails the test for
    // 'd', so it is not a pattern.
    if (i < name.size() && name[i] == '0') {
        ++i;
        const std::size_t start = i;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
            digits = digits * 10 + (name[i] - '0');
            ++i;
        }
        // Refuses "%0d", where no digit follows the zero, and any width outside 1 to 9.
        if (i == start || digits < 1 || digits > 9) {
            return field;
        }
    }
    // A second '%' anywhere after the field makes the name no pattern, because MatchSequence can
    // read only one number from a name.
    if (i >= name.size() || name[i] != 'd' || name.find('%', i) != std::string::npos) {
        return field;
    }
    field.at = percent;
    field.length = i + 1 - percent;
    field.digits = digits;
    return field;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Plain '*' and '?' matching, iterative with one backtrack point.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
    // `star` is the position of the latest '*' and `mark` is where the text after its share
    // begins. Both are needed to retry with that '*' taking one more character.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            // Going back to the latest '*' alone is enough. With "*.png" and "a.p.png", the try at
            // the first dot fails on the second dot, so the '*' grows until it covers "a.p" and
            // the rest matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match nothing
    // at all.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// "f2" before "f10": digit runs compare by value, then by length (so "f02" after "f2").
bool NaturalLess(const std::string& a, const std::string& b) {
    // Works as the ordering for std::sort, so equal names must give false, which the final length
    // comparison does.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Skips leading zeros but keeps the last digit, so "000" becomes "0" and not an empty
            // run.
            std::size_t zi = i, zj = j;
            while (zi + 1 < ei && a[zi] == '0') ++zi;
            while (zj + 1 < ej && b[zj] == '0') ++zj;
            const std::string na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare correctly as text. No conversion takes place, so a run of any length cannot
            // overflow: "2" against "10" is settled by 1 < 2.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            if (ei - i != ej - j) return ei - i < ej - j;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name is used up here, so the one with less left sorts first: "f2" comes before "f2b".
    return a.size() - i < b.size() - j;
}

bool EndsWithPng(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".png";
}

// ---- PNG header -------------------------------------------------------------------------------

std::uint32_t BigEndian32(const unsigned char* p) {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order. The
    // bytes 00 00 07 80 give 7 * 256 + 128 = 1920.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

bool IsSequencePattern(const std::string& fileName) {
    return HasWildcard(fileName) || FindNumberField(fileName).at != std::string::npos;
}

std::vector<std::string> MatchSequence(const std::string& pattern,
                                       const std::vector<std::string>& names) {
    std::vector<std::string> matched;
    if (pattern.empty() || HasWildcard(pattern)) {
        for (const std::string& name : names) {
            // EndsWithPng runs first and guarantees at least four characters, so name[0] exists.
            // Names that start with a dot are left out of a folder sequence.
            if (pattern.empty() ? EndsWithPng(name) && name[0] != '.'
                                : WildcardMatch(pattern, name)) {
                matched.push_back(name);
            }
        }
        std::sort(matched.begin(), matched.end(), NaturalLess);
        return matched;
    }
    const NumberField field = FindNumberField(pattern);
    if (field.at == std::string::npos) {
        return matched;
    }
    const std::string prefix = pattern.substr(0, field.at);
    const std::string suffix = pattern.substr(field.at + field.length);
    std::vector<std::pair<unsigned long long, std::string>> numbered;
    for (const std::string& name : names) {
        // Requires at least one character between prefix and suffix. It also keeps the two from
        // overlapping in a short name, and keeps the subtraction below from wrapping round.
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Eighteen digits always fit in unsigned long long, so std::stoull below cannot throw.
        // Fewer digits than the field's width cannot come from that pattern: "%04d" does not match
        // "f12.png".
        if (middle.size() > 18 ||
            middle.find_first_not_of("0123456789") != std::string::npos ||
            static_cast<int>(middle.size()) < field.digits) {
            continue;
        }
        // "%04d" writes exactly four digits below 10000: a longer run with a leading zero is
        // some other file.
        if (field.digits > 0 && static_cast<int>(middle.size()) > field.digits &&
            middle[0] == '0') {
            continue;
        }
        numbered.emplace_back(std::stoull(middle), name);
    }
    // Pairs sort by number first and by name second, so with plain "%d" the names "f01" and "f1"
    // share the number 1 and still get a fixed order.
    std::sort(numbered.begin(), numbered.end());
    for (auto& entry : numbered) {
        matched.push_back(entry.second);
    }
    return matched;
}

bool ReadPngSize(const std::string& path, int* width, int* height, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // These 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of
    // chunk type, then 4 each for width and height. IHDR must be the first chunk of a PNG, so the
    // offsets are fixed.
    unsigned char header[24] = {};
    file.read(reinterpret_cast<char*>(header), sizeof(header));
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.gcount() != static_cast<std::streamsize>(sizeof(header)) ||
        std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) {
        *error = "'" + path + "' is not a PNG file";
        return false;
    }
    const std::uint32_t w = BigEndian32(header + 16);
    const std::uint32_t h = BigEndian32(header + 20);
    // Tested while still unsigned, so the casts to int below cannot turn a huge value negative.
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        *error = "'" + path + "' claims a size of " + std::to_string(w) + "x" +
                 std::to_string(h) + " (sides from 1 to 16384 are supported)";
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool IsAnimatedPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char signature[8] = {};
    // A file that cannot be opened fails here too and counts as not animated. PlanInput then goes
    // on to ReadPngSize, which reports the reason.
    if (!file.read(reinterpret_cast<char*>(signature), sizeof(signature))) {
        return false;
    }
    // Chunks in order: length, type, data, CRC. The animation control chunk must come before
    // the first picture data.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8] = {};
        if (!file.read(reinterpret_cast<char*>(head), sizeof(head))) {
            return false;
        }
        if (std::memcmp(head + 4, "acTL", 4) == 0) {
            return true;
        }
        if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            return false;
        }
        // Skips the chunk's data and its 4-byte CRC to land on the next chunk's length. A length
        // that points past the end makes the next read fail, which ends the search with false.
        file.seekg(static_cast<std::streamoff>(BigEndian32(head)) + 4, std::ios::cur);
    }
    return false;
}

// ---- Planning ---------------------------------------------------------------------------------

namespace {

// One file that is not a still PNG: a clip for FFmpeg.
bool PlanClip(const std::string& path, InputPlan* plan, std::string* error,
              InputProblem* problem) {
    // This reader serves only to check the file and fill clipInfo; it goes away on return, and
    // InputFrames opens its own when the first frame is asked for.
    ClipReader reader;
    ClipProblem clipProblem = ClipProblem::kNone;
    if (!reader.Open(path, &plan->clipInfo, &clipProblem, error)) {
        if (problem) {
            *problem = clipProblem == ClipProblem::kNoVideoStream ? InputProblem::kNoVideoStream
                                                                  : InputProblem::kUnreadable;
        }
        return false;
    }
    if (plan->clipInfo.frameCount < 1) {
        *error = "'" + path + "' holds no video frames";
        return false;
    }
    // Replaces the kind that PlanInput copied from the options, since only the file's content
    // shows that it is a clip. InputFrames::Frame chooses its path by this value.
    plan->kind = InputKind::kClip;
    plan->files.push_back(path);
    plan->width = plan->clipInfo.width;
    plan->height = plan->clipInfo.height;
    return true;
}

}  // namespace

int InputFrameCount(const InputPlan& plan) {
    switch (plan.kind) {
        case InputKind::kDemoClip:
            return kDemoFrames;
        case InputKind::kClip:
            return plan.clipInfo.frameCount;
        case InputKind::kPngFiles:
            break;
    }
    return static_cast<int>(plan.files.size());
}

bool PlanInput(const RenderOptions& options, int demoWidth, int demoHeight, InputPlan* plan,
               std::string* error, InputProblem* problem) {
    *plan = InputPlan{};
    // Set in advance so that every plain `return false` below already carries the right answer;
    // PlanClip is the one that may change it to kNoVideoStream.
    if (problem) {
        *problem = InputProblem::kUnreadable;
    }
    plan->kind = options.inputKind;
    plan->clip = options.demoClip;
    if (options.inputKind == InputKind::kDemoClip) {
        plan->width = demoWidth;
        plan->height = demoHeight;
        return true;
    }

    const fs::path input(options.inputPath);
    std::error_code ec;
    fs::path folder;
    std::string pattern;
    // Tested before the pattern rule, so an existing folder with '*' or "%d" in its name is taken
    // as a folder. The pattern then stays empty, which makes MatchSequence take every .png.
    if (fs::is_directory(input, ec)) {
        folder = input;
    } else if (IsSequencePattern(input.filename().string())) {
        folder = input.has_parent_path() ? input.parent_path() : fs::path(".");
        pattern = input.filename().string();
        if (IsSequencePattern(folder.string())) {
            *error = "'" + options.inputPath + "': only the file name may be a pattern";
            return false;
        }
    } else {
        if (!fs::exists(input, ec)) {
            *error = "cannot open '" + options.inputPath + "': no such file";
            return false;
        }
        // The extension decides first: without .png the file goes to FFmpeg. A .png is searched
        // for an animation chunk, because ReadPng would be used for it as a still picture
        // otherwise.
        if (!EndsWithPng(options.inputPath) || IsAnimatedPng(options.inputPath)) {
            return PlanClip(options.inputPath, plan, error, problem);
        }
        int w = 0, h = 0;
        if (!ReadPngSize(options.inputPath, &w, &h, error)) {
            return false;
        }
        plan->files.push_back(options.inputPath);
        plan->width = w;
        plan->height = h;
        return true;
    }

    std::vector<std::string> names;
    // The error_code forms report failure through `ec` and do not throw. A folder that fails to
    // open or breaks off midway leaves the loop and is reported below, so a partial listing is
    // never used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        *error = "cannot read the folder '" + folder.string() + "': " + ec.message();
        return false;
    }
    const std::vector<std::string> matched = MatchSequence(pattern, names);
    if (matched.empty()) {
        *error = pattern.empty() ? "no PNG files in '" + folder.string() + "'"
                                 : "no files match '" + options.inputPath + "'";
        return false;
    }
    for (const std::string& name : matched) {
        const std::string path = (folder / name).string();
        int w = 0, h = 0;
        if (!ReadPngSize(path, &w, &h, error)) {
            return false;
        }
        // The first file in sequence order sets the size that all later ones must match.
        if (plan->files.empty()) {
            plan->width = w;
            plan->height = h;
        } else if (w != plan->width || h != plan->height) {
            *error = "'" + path + "' is " + std::to_string(w) + "x" + std::to_string(h) +
                     " but '" + plan->files.front() + "' is " + std::to_string(plan->width) +
                     "x" + std::to_string(plan->height) +
                     ": every picture of a sequence must have the same size";
            return false;
        }
        plan->files.push_back(path);
    }
    return true;
}

// ---- Frames -----------------------------------------------------------------------------------

InputFrames::InputFrames(InputPlan plan) : plan_(std::move(plan)) {}
InputFrames::~InputFrames() = default;

bool InputFrames::Frame(int frame, fxhost::ImageRGBA8* premultiplied, std::string* error) {
    if (plan_.kind == InputKind::kDemoClip) {
        *premultiplied = DrawDemoFrame(plan_.clip, frame, plan_.width, plan_.height);
        return true;
    }
    if (plan_.kind == InputKind::kClip) {
        return ClipFrame(premultiplied, error);
    }
    if (plan_.files.empty()) {
        *error = "no input files";
        return false;
    }
    // Wraps the frame number round the file list: with 3 files, frame 7 shows file 1, and with a
    // single file each frame shows file 0.
    const int file = frame % static_cast<int>(plan_.files.size());
    // cachedFile_ starts at -1, which no file index equals, so the first call decodes. It is
    // updated only after a file has passed all checks, so a failure never marks a picture as
    // cached.
    if (file != cachedFile_) {
        const std::string& path = plan_.files[static_cast<std::size_t>(file)];
        auto image = fxhost::ReadPng(path, error);
        if (!image) {
            return false;
        }
        // The header said one size; a file replaced since the check could say another.
        if (image->width != plan_.width || image->height != plan_.height) {
            *error = "'" + path + "' changed size while rendering";
            return false;
        }
        // Done once, before the picture enters the cache. Frames served from the cache are copies,
        // and multiplying them by alpha again would darken soft edges.
        Premultiply(&*image);
        cached_ = std::move(*image);
        cachedFile_ = file;
    }
    *premultiplied = cached_;
    return true;
}

// Takes no frame number: each call yields the next picture, so calls must come once per frame and
// in order.
bool InputFrames::ClipFrame(fxhost::ImageRGBA8* premultiplied, std::string* error) {
    const std::string& path = plan_.files.front();
    // Opened on the first call and kept, because the reader holds the position in the clip. The
    // plan already has the clip's details, so none are asked for here.
    if (!reader_) {
        reader_ = std::make_unique<ClipReader>();
        ClipProblem problem = ClipProblem::kNone;
        if (!reader_->Open(path, nullptr, &problem, error)) {
            return false;
        }
    }
    double seconds = 0.0;
    bool end = false;
    // Next returns false both at the end of the clip and on an error; `end` tells them apart, and
    // only the end leads to a repeat.
    if (!reader_->Next(premultiplied, &seconds, &end, error)) {
        if (!end) {
            return false;
        }
        // Once more from the start, time running on: the repeat begins one frame after the
        // last frame, as a host looping the clip would show it.
        const double rate = RateOf(plan_.clipInfo);
        // With three frames at 25 fps, timed 0, 0.04 and 0.08, the offset grows by 0.08 + 0.04 =
        // 0.12, so the repeat's first frame follows one step after the last. A clip without a
        // known rate uses a step of 1/30 second.
        repeatOffset_ += lastClipSeconds_ + (rate > 0.0 ? 1.0 / rate : 1.0 / 30.0);
        if (!reader_->Rewind(error) || !reader_->Next(premultiplied, &seconds, &end, error)) {
            if (end) {
                *error = "'" + path + "' gave no frames when read again";
            }
            return false;
        }
    }
    if (premultiplied->width != plan_.width || premultiplied->height != plan_.height) {
        *error = "'" + path + "' changed size while rendering";
        return false;
    }
    // Kept without the offset, since the next repeat adds this value to repeatOffset_; storing the
    // running total would count earlier repeats twice.
    lastClipSeconds_ = seconds;
    frameSeconds_ = repeatOffset_ + seconds;
    Premultiply(premultiplied);
    return true;
}

}  // namespace render
