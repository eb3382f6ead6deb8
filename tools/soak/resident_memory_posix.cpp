/*
 * Multiplies the resident page count, the second number in /proc/self/statm, by the page size:
 * 2560 pages of 4096 bytes give 10485760. A failed read gives 0.
 */
#include "soak/resident_memory.h"

#include <unistd.h>

#include <cstdio>

namespace soak {

std::uint64_t ResidentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) {
        return 0;
    }
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    const int read = std::fscanf(file, "%llu %llu", &sizePages, &residentPages);
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (read != 2 || pageSize <= 0) {
        return 0;
    }
    return residentPages * static_cast<std::uint64_t>(pageSize);
}

}  // namespace soak
