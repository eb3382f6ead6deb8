// The perf logger's bookkeeping on a fake clock, file system and GPU: the line and its
// columns, the five-second window, the switches (FX_PERF, marker files) and how fast they are
// noticed, where the log goes, and the timestamp pairs in flight. No GL and no real seconds.
#include "framework/diagnostics/perf_line.h"
#include "framework/diagnostics/perf_logger.h"
#include "support/environment.h"
#include "support/fake_perf_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

using orv::test::FakePerfSystem;
using orv::test::FakeQueries;

// The registration record's name field: 16 bytes, zero-filled after a short name.
const char kName[16] = {'O', 'r', 'v', 'i', ' ', 'T', 'i', 'd', 'e', 'w', 'a', 's', 'h'};

// ---- The line ----------------------------------------------------------------------------------

struct LineCase {
    const char* what;
    orv::PerfLineValues values;
    const char* expected;
};

TEST(PerfLine, FormatsEveryColumn) {
    // A 16-byte name with no terminator, followed in memory by more text.
    struct {
        char field[16];
        char after[4];
    } full = {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'},
              {'X', 'Y', 'Z', '\0'}};
    const std::string t = "2026-12-13 23:45:07";
    const LineCase cases[] = {
        {"full size",
         {t, kName, 1920, 1080, 1.0f, 60.0, 1.5, 2.25, 0.8, 1.1},
         "2026-12-13 23:45:07  Orvi Tidewash      1920x1080  scale 100%   60.0 fps  gpu   1.50 ms "
         "(max   2.25)  cpu  0.80 ms (max  1.10)\n"},
        {"all 16 name bytes used",
         {t, full.field, 640, 360, 1.0f, 59.94, 0.5, 0.75, 0.25, 0.5},
         "2026-12-13 23:45:07  ABCDEFGHIJKLMNOP    640x360   scale 100%   59.9 fps  gpu   0.50 ms "
         "(max   0.75)  cpu  0.25 ms (max  0.50)\n"},
        {"no registration record, half scale",
         {t, nullptr, 7680, 4320, 0.5f, 30.0, 12.345, 20.0, 3.0, 4.0},
         "2026-12-13 23:45:07                     7680x4320  scale  50%   30.0 fps  gpu  12.35 ms "
         "(max  20.00)  cpu  3.00 ms (max  4.00)\n"},
        {"no GPU sample in the window",
         {t, kName, 1280, 720, 0.75f, 60.0, -1.0, 0.0, 2.0, 2.5},
         "2026-12-13 23:45:07  Orvi Tidewash      1280x720   scale  75%   60.0 fps  gpu  -1.00 ms "
         "(max   0.00)  cpu  2.00 ms (max  2.50)\n"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(orv::FormatPerfLine(c.values), c.expected) << c.what;
    }
}

// ---- A logger on fake seams ------------------------------------------------------------------

const std::regex kLine(
    R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  (.{16})  ( *\d+)x(\d+ *) scale ( *\d+)%  ( *[\d.]+) fps  )"
    R"(gpu ( *-?[\d.]+) ms \(max ( *[\d.]+)\)  cpu ( *[\d.]+) ms \(max ( *[\d.]+)\)\n)");

// Each line of a log split into its ten columns (index 1..10; 0 is the whole line).
std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    const std::regex line("[^\n]*\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::string one = it->str();
        std::smatch match;
        EXPECT_TRUE(std::regex_match(one, match, kLine)) << one;
        lines.emplace_back(match.begin(), match.end());
    }
    return lines;
}

struct Rig {
    FakePerfSystem system;
    FakeQueries queries;
    orv::PerfDecision decision{system};
    orv::FrameContext ctx;

    Rig() {
        ctx.hostViewport[2] = 1920;
        ctx.hostViewport[3] = 1080;
        ctx.renderScale = 1.0f;
        system.folders = {"docs/OrvFX/", "home/OrvFX/"};
        system.existingFolders = {"docs/OrvFX/", "home/OrvFX/", ""};
    }

    // One frame of `unit` starting now: `cpuMs` on the clock between start and end, `gpuMs`
    // on the GPU clock. The clock then moves on to the next frame, 1/60 s after this one began.
    void Frame(orv::PerfLoggerUnit& unit, double cpuMs = 2.0, double gpuMs = 1.0) {
        const double begin = system.now;
        unit.FrameStart();
        system.now += cpuMs / 1000.0;
        queries.gpuNanos += static_cast<std::uint64_t>(gpuMs * 1e6);
        unit.FrameEnd(ctx);
        system.now = begin + 1.0 / 60.0;
    }
    void Run(orv::PerfLoggerUnit& unit, double seconds) {
        const double until = system.now + seconds;
        while (system.now < until) {
            Frame(unit);
        }
    }
};

TEST(PerfLogger, WritesTheWindowSummaryColumnByColumn) {
    Rig rig;
    rig.system.variableSet = true;
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    // Frames 0..300 at 60 fps: frame 300 ends at 105.002 s, the first end 5 s after logging
    // switched on at 100 s. Frame 10 takes 3 ms on the CPU, frame 20 2.2 ms on the GPU.
    for (int i = 0; i <= 300; ++i) {
        rig.system.now = 100.0 + i / 60.0;
        rig.Frame(unit, i == 10 ? 3.0 : 2.0, i == 20 ? 2.2 : 1.0);
        if (i < 300) {
            ASSERT_TRUE(rig.system.written.empty()) << "frame " << i;
        }
    }
    const auto lines = Lines(rig.system.written["docs/OrvFX/perf.log"]);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string>& m = lines[0];
    EXPECT_EQ(m[1], "2026-12-13 23:45:07");
    EXPECT_EQ(m[2], "Orvi Tidewash   ");
    EXPECT_EQ(m[3], " 1920");
    EXPECT_EQ(m[4], "1080 ");
    EXPECT_EQ(m[5], "100");
    EXPECT_EQ(m[6], " 60.2");  // 301 frames in 5.002 s
    // The pair of frame 300 is still in flight: 300 GPU samples, (299 + 2.2) / 300 ms.
    EXPECT_EQ(m[7], "  1.00");
    EXPECT_EQ(m[8], "  2.20");
    EXPECT_EQ(m[9], " 2.00");  // (300 x 2 + 3) / 301 ms
    EXPECT_EQ(m[10], " 3.00");
    EXPECT_EQ(unit.View().gpuCount, 0) << "a new window starts after the line";
}

TEST(PerfLogger, EachInstanceWritesALineEveryFiveSeconds) {
    Rig rig;
    rig.system.variableSet = true;
    orv::PerfLoggerUnit a(kName, rig.decision, rig.queries);
    orv::PerfLoggerUnit b(kName, rig.decision, rig.queries);
    rig.ctx.renderScale = 0.5f;
    for (int i = 0; i < 60 * 16; ++i) {
        const double begin = rig.system.now;
        rig.Frame(a);
        rig.system.now = begin;
        rig.Frame(b);
    }
    // 16 s: lines at about 5, 10 and 15 s from each instance, into the same file.
    const auto lines = Lines(rig.system.written["docs/OrvFX/perf.log"]);
    ASSERT_EQ(lines.size(), 6u);
    for (const std::vector<std::string>& line : lines) {
        EXPECT_EQ(line[5], " 50");
        EXPECT_NEAR(std::stod(line[6]), 60.0, 0.5);
    }
}

TEST(PerfLogger, BothSwitchesAbsentCreatesNothingAndMakesNoQuery) {
    Rig rig;
    orv::PerfLoggerUnit a(kName, rig.decision, rig.queries);
    orv::PerfLoggerUnit b(kName, rig.decision, rig.queries);
    for (int i = 0; i < 60 * 20; ++i) {
        const double begin = rig.system.now;
        rig.Frame(a);
        rig.system.now = begin + 0.5 / 60.0;  // b's checks fall between a's
        rig.Frame(b);
        rig.system.now = begin + 1.0 / 60.0;
    }
    EXPECT_FALSE(a.View().perfOn);
    EXPECT_FALSE(b.View().perfOn);
    EXPECT_EQ(rig.queries.calls, 0);
    EXPECT_EQ(rig.system.appendCalls, 0);
    a.Release();
    b.Release();
    EXPECT_EQ(rig.queries.calls, 0);
    // 20 s: the two folders are probed for the marker at most once every three seconds for
    // the whole process, not per instance.
    EXPECT_LE(rig.system.existsCalls, 2 * 7);
    EXPECT_GT(rig.system.existsCalls, 0);
}

TEST(PerfLogger, WhereTheLogGoes) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        std::set<std::string> markers;
        bool variableSet;
        const char* logFile;  // null: logging stays off
    };
    const Case cases[] = {
        {"FX_PERF alone: the first folder", {"docs/", "pub/"}, {}, true, "docs/perf.log"},
        {"a marker in a later folder wins", {"docs/", "cloud/", "pub/"},
         {"cloud/perf_on", "pub/perf_on"}, true, "cloud/perf.log"},
        {"a marker alone switches logging on", {"docs/", "pub/"}, {"pub/perf_on"}, false,
         "pub/perf.log"},
        {"an empty list: the bare file name", {}, {}, true, "perf.log"},
        {"a marker in no listed folder", {"docs/"}, {"elsewhere/perf_on"}, false, nullptr},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.system.folders = c.folders;
        rig.system.files = c.markers;
        rig.system.variableSet = c.variableSet;
        rig.system.existingFolders = {"docs/", "cloud/", "pub/", ""};
        orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
        rig.Run(unit, 5.5);
        if (!c.logFile) {
            EXPECT_TRUE(rig.system.written.empty()) << c.what;
            EXPECT_EQ(rig.system.appendCalls, 0) << c.what;
            continue;
        }
        ASSERT_EQ(rig.system.written.size(), 1u) << c.what;
        EXPECT_EQ(rig.system.written.begin()->first, c.logFile) << c.what;
        EXPECT_EQ(Lines(rig.system.written.begin()->second).size(), 1u) << c.what;
    }
}

TEST(PerfLogger, ALineThatCannotBeWrittenIsDroppedAndTheWindowStillRestarts) {
    Rig rig;
    rig.system.variableSet = true;
    rig.system.existingFolders = {};  // the Documents folder has no OrvFX folder
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    rig.Run(unit, 5.01);
    ASSERT_EQ(rig.system.appendCalls, 1);
    EXPECT_TRUE(rig.system.written.empty());
    const orv::PerfLoggerView view = unit.View();
    EXPECT_EQ(view.cpuCount, 0);
    EXPECT_EQ(view.gpuCount, 0);
    EXPECT_DOUBLE_EQ(view.windowStart, rig.system.now - 1.0 / 60.0 + 0.002);
    EXPECT_DOUBLE_EQ(view.nextLogTime, view.windowStart + 5.0);

    // The folder appears: the next line covers only the five seconds after the dropped one.
    rig.system.existingFolders = {"docs/OrvFX/"};
    rig.Run(unit, 5.0);
    const auto lines = Lines(rig.system.written["docs/OrvFX/perf.log"]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(std::stod(lines[0][6]), 60.0, 0.5);
}

TEST(PerfLogger, AMarkerFileSwitchesLoggingWithinThreeToSixSeconds) {
    // Two instances whose three-second checks are out of phase: the later one adopts a
    // decision the earlier one made, which is the slowest way a switch is noticed.
    for (double phase : {0.0, 0.4, 1.3, 2.2, 2.95}) {
        for (double markerAt : {0.05, 1.0, 2.5, 2.99}) {
            Rig rig;
            orv::PerfLoggerUnit a(kName, rig.decision, rig.queries);
            orv::PerfLoggerUnit b(kName, rig.decision, rig.queries);
            const double start = rig.system.now;
            bool bStarted = false;
            double onAt[2] = {-1, -1};
            double offAt[2] = {-1, -1};
            bool markerSet = false;
            for (int i = 0; i < 60 * 30; ++i) {
                const double t = rig.system.now - start;
                if (!markerSet && t >= 6.0 + markerAt) {
                    rig.system.files.insert("home/OrvFX/perf_on");
                    markerSet = true;
                }
                if (markerSet && t >= 18.0 + markerAt) {
                    rig.system.files.clear();
                }
                const double begin = rig.system.now;
                rig.Frame(a);
                if (t >= phase) {
                    bStarted = true;
                    rig.system.now = begin;
                    rig.Frame(b);
                }
                for (int k = 0; k < 2; ++k) {
                    const bool on = (k == 0 ? a : b).View().perfOn;
                    if (on && onAt[k] < 0) onAt[k] = t;
                    if (!on && onAt[k] >= 0 && offAt[k] < 0) offAt[k] = t;
                }
            }
            ASSERT_TRUE(bStarted);
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE("phase " + std::to_string(phase) + " marker at " +
                             std::to_string(markerAt) + " instance " + std::to_string(k));
                ASSERT_GE(onAt[k], 0.0);
                EXPECT_GT(onAt[k], 6.0 + markerAt - 1e-9);
                EXPECT_LE(onAt[k], 6.0 + markerAt + 6.0);
                ASSERT_GE(offAt[k], 0.0);
                EXPECT_GT(offAt[k], 18.0 + markerAt - 1e-9);
                EXPECT_LE(offAt[k], 18.0 + markerAt + 6.0);
            }
            EXPECT_EQ(rig.system.written.count("home/OrvFX/perf.log"), 1u);
        }
    }
}

TEST(PerfLogger, EachSwitchToOnStartsAFreshWindow) {
    Rig rig;
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    rig.system.variableSet = true;
    rig.Run(unit, 1.0);  // on at once; the switch-off is seen at the check at 3 s
    rig.system.variableSet = false;
    rig.Run(unit, 7.0);
    ASSERT_FALSE(unit.View().perfOn);
    ASSERT_TRUE(rig.system.written.empty());
    rig.system.variableSet = true;
    double onAt = -1.0;
    while (onAt < 0.0) {
        rig.Frame(unit);
        if (unit.View().perfOn) onAt = unit.View().frameStart;
    }
    const orv::PerfLoggerView view = unit.View();
    EXPECT_DOUBLE_EQ(view.windowStart, onAt);
    EXPECT_DOUBLE_EQ(view.nextLogTime, onAt + 5.0);
    // Only the switch-on frame itself, none of the frames of the earlier run.
    EXPECT_EQ(view.cpuCount, 1);
    EXPECT_NEAR(view.cpuMax, 2.0, 1e-6);  // 2 ms measured on a clock near 100 s
}

TEST(PerfLogger, TheDecisionIsRemadeWhenTheClockJumpsBack) {
    FakePerfSystem system;
    system.folders = {"docs/"};
    orv::PerfDecision decision(system);
    decision.Update(100.0);
    EXPECT_FALSE(decision.Enabled());
    system.variableSet = true;
    decision.Update(101.0);  // not due
    EXPECT_FALSE(decision.Enabled());
    decision.Update(95.0);  // due at 103, only 8 s ahead: kept
    EXPECT_FALSE(decision.Enabled());
    decision.Update(90.0);  // due 13 s ahead: remade
    EXPECT_TRUE(decision.Enabled());
    EXPECT_EQ(decision.Folder(), "docs/");
}

// ---- GPU samples -------------------------------------------------------------------------------

TEST(PerfLogger, KeepsFourTimestampPairsInFlightWithoutWaiting) {
    Rig rig;
    rig.system.variableSet = true;
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    rig.queries.resultsAvailable = false;
    for (int i = 0; i < 10; ++i) {
        rig.Frame(unit);
    }
    // Four pairs issued, then every slot busy: no more timestamps, no result read.
    orv::PerfLoggerView view = unit.View();
    EXPECT_EQ(rig.queries.stamps.size(), 8u);
    for (bool busy : view.inFlight) EXPECT_TRUE(busy);
    EXPECT_EQ(view.gpuCount, 0);
    EXPECT_EQ(view.cpuCount, 10);

    // The GPU catches up: all four pairs are read at the next frame start.
    rig.queries.resultsAvailable = true;
    rig.Frame(unit);
    view = unit.View();
    EXPECT_EQ(view.gpuCount, 4);
    EXPECT_DOUBLE_EQ(view.gpuMax, 1.0);
}

TEST(PerfLogger, DiscardsASampleWhoseEndIsNotAfterItsStart) {
    Rig rig;
    rig.system.variableSet = true;
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    rig.Frame(unit, 2.0, 0.0);  // end == start
    rig.Frame(unit, 2.0, 0.5);
    rig.Frame(unit, 2.0, 0.0);
    const orv::PerfLoggerView view = unit.View();
    EXPECT_EQ(view.gpuCount, 1);
    EXPECT_DOUBLE_EQ(view.gpuTotal, 0.5);
    EXPECT_FALSE(view.inFlight[0]) << "the discarded pair's slot is free again";
}

TEST(PerfLogger, ReleaseGivesBackTheQueryNamesAndANewContextMakesThemAgain) {
    Rig rig;
    rig.system.variableSet = true;
    orv::PerfLoggerUnit unit(kName, rig.decision, rig.queries);
    rig.Frame(unit);
    rig.Frame(unit);
    const orv::PerfLoggerView before = unit.View();
    ASSERT_TRUE(before.queriesMade);
    unit.Release();
    EXPECT_EQ(rig.queries.deleted,
              std::vector<unsigned int>(before.queries, before.queries + 8));
    const orv::PerfLoggerView after = unit.View();
    EXPECT_FALSE(after.queriesMade);
    for (bool busy : after.inFlight) EXPECT_FALSE(busy);
    unit.Release();  // nothing left to give back
    EXPECT_EQ(rig.queries.deleted.size(), 8u);

    rig.Frame(unit);
    EXPECT_EQ(rig.queries.generateCalls, 2);
    EXPECT_TRUE(unit.View().queriesMade);
}

// ---- The process's own seams -----------------------------------------------------------------

TEST(PerfSystem, FxPerfCountsWithAnyValue) {
    orv::PerfSystem& system = orv::ProcessPerfSystem();
    orv::test::RemoveVariable("FX_PERF");
    EXPECT_FALSE(system.PerfVariableSet());
    for (const char* value : {"0", orv::test::kSetValue, "1", "off"}) {
        orv::test::SetVariable("FX_PERF", value);
        EXPECT_TRUE(system.PerfVariableSet()) << '"' << value << '"';
    }
    orv::test::RemoveVariable("FX_PERF");
}

TEST(PerfSystem, LocalTimeHasTheLogFormat) {
    const std::string text = orv::ProcessPerfSystem().LocalTimeText();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << text;
}

}  // namespace
