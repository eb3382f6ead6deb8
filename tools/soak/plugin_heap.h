// The plugin's own heap: the bytes that code in the plugin's image has allocated and not freed
// yet. The process's heap and resident set also hold what the GL driver keeps for itself (zink
// over lavapipe keeps what it compiled for every program, deleted or not), so on such a driver
// only this figure shows whether the plugin grows.
#pragma once

#include <cstdint>

namespace soak {

// Starts counting the allocations made by the code of the loaded image that holds `address`
// (one of the plugin's symbols); blocks allocated before are not counted. False when this build
// cannot count: on Windows, and when a sanitizer's allocator has taken the C library's place.
bool WatchPluginHeap(const void* address);

// Bytes of the counted blocks still allocated.
std::uint64_t PluginHeapBytes();

}  // namespace soak
