// tidewash-render's progress text (render/progress): a bar on a terminal, quarter lines
// elsewhere.
// Nothing here needs GL or the plugin.
#include "render/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace render;

TEST(RenderProgress, BarOnATerminalQuarterLinesElsewhere) {
    // The last argument is the bar's width in cells, so 5 of 10 frames fill 5 of 10. The rate is
    // padded: "12.3" and "1.0" both end seven characters after the count.
    EXPECT_EQ(FormatProgressBar("run", 5, 10, 12.34, 10), "run [#####.....] 5/10   12.3 fps");
    EXPECT_EQ(FormatProgressBar("run", 10, 10, 1.0, 4), "run [####] 10/10    1.0 fps");
    // 8.25 is exact in binary, so one decimal is a tie, which goes to the even digit: 8.2, not
    // 8.3.
    EXPECT_EQ(FormatProgressLine("run", 15, 60, 8.25), "run: 15/60 frames (25%), 8.2 fps");

    auto capture = [](bool terminal, int total) {
        std::FILE* stream = std::tmpfile();
        Progress progress(stream, terminal, "run", total);
        for (int i = 1; i <= total; ++i) {
            progress.Update(i);
        }
        progress.Finish(total);
        // C requires a reposition between writing and reading the same stream; this one also
        // returns to the start.
        std::rewind(stream);
        std::string text;
        // `ch` stays an int so that EOF differs from every byte value.
        for (int ch; (ch = std::fgetc(stream)) != EOF;) {
            text += static_cast<char>(ch);
        }
        std::fclose(stream);
        return text;
    };
    const std::string plain = capture(false, 40);
    // Lines fall at frames 10, 20, 30 and 40; Finish must not repeat the last one.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 4) << plain;
    EXPECT_EQ(plain.find('\r'), std::string::npos) << "no terminal codes in a log";
    EXPECT_NE(plain.find("run: 10/40 frames (25%)"), std::string::npos) << plain;
    EXPECT_NE(plain.find("run: 40/40 frames (100%)"), std::string::npos) << plain;
    // Fewer frames than quarters still gives one line per frame at most.
    const std::string two = capture(false, 2);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;

    const std::string bar = capture(true, 40);
    EXPECT_EQ(std::count(bar.begin(), bar.end(), '\n'), 1) << "one line, redrawn in place";
    EXPECT_EQ(bar.front(), '\r');
    EXPECT_NE(bar.find("40/40"), std::string::npos) << bar;
}

}  // namespace
