// Windows: the allocations are not followed; the working set is judged instead.
#include "soak/plugin_heap.h"

namespace soak {

bool WatchPluginHeap(const void*) { return false; }

std::uint64_t PluginHeapBytes() { return 0; }

}  // namespace soak
