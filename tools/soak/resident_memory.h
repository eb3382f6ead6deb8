// The process's resident memory, the figure that grows when a long-running host leaks.
#pragma once

#include <cstdint>

namespace soak {

// Resident set size in bytes, or 0 when the system does not tell (read from /proc on Linux, the
// working set on Windows).
std::uint64_t ResidentBytes();

}  // namespace soak
