/*
 * Formats one fixed-layout line in two passes over the same arguments: the first only measures,
 * the second writes into a buffer of that size.
 */
#include "framework/diagnostics/perf_line.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace orv {

std::string FormatPerfLine(const PerfLineValues& v) {
    // The extra byte stays zero and ends a name that fills all 16; the copy reads 16 bytes
    // whatever the name's length.
    char name[17] = {};
    if (v.pluginName) {
        std::memcpy(name, v.pluginName, 16);
    }
    const char* format =
        "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  "
        "cpu %5.2f ms (max %5.2f)\n";
    auto print = [&](char* out, std::size_t size) {
        return std::snprintf(out, size, format, v.localTime.c_str(), name, v.width, v.height,
                             static_cast<double>(v.renderScale * 100.0f), v.fps, v.gpuAverage,
                             v.gpuMax, v.cpuAverage, v.cpuMax);
    };
    // Wide numbers only widen their columns; the text is measured first so none is cut.
    const int length = print(nullptr, 0);
    if (length <= 0) {
        return {};
    }
    // One more than the length, for the terminator snprintf writes; the returned string leaves it
    // out.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    print(text.data(), text.size());
    return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace orv
