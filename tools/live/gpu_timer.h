// The plugin's frame time as the host measures it: GPU timestamps written before and after the
// process call, read back a few frames later so that waiting for them never stalls the frame,
// and the CPU time the call itself took.
#pragma once

#include <array>

namespace live {

class GpuTimer {
public:
    // Needs the context current; Release() before it goes.
    bool Create();
    void Release();

    // Around the call: Begin() right before, End() right after. A frame whose queries are still
    // in flight when the ring comes round again is skipped rather than waited for.
    void Begin();
    void End();

    // Milliseconds of the latest frame whose timestamps have arrived; negative before any.
    double GpuMilliseconds() const { return gpuMs_; }
    double CpuMilliseconds() const { return cpuMs_; }

private:
    void Collect();

    static constexpr int kSlots = 4;
    std::array<unsigned, kSlots * 2> queries_{};
    std::array<bool, kSlots> pending_{};
    int slot_ = 0;
    bool skipThis_ = false;
    double cpuStart_ = 0.0;
    double gpuMs_ = -1.0;
    double cpuMs_ = -1.0;
};

}  // namespace live
