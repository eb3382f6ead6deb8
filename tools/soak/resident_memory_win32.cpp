// Windows: the working set, which is what the resident set is on Linux.
#include "soak/resident_memory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h; the K32 entry points live in kernel32, so no psapi import.
#include <psapi.h>

namespace soak {

std::uint64_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    return counters.WorkingSetSize;
}

}  // namespace soak
