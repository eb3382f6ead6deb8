// The GPU timestamp queries the perf logger keeps in flight, behind a seam: the GL one in the
// plugin, a scripted one in tests of the logger's bookkeeping.
#pragma once

#include <cstdint>

namespace orv {

class TimestampQueries {
public:
    virtual void Generate(int count, unsigned int* names) = 0;
    virtual void Delete(int count, const unsigned int* names) = 0;
    // Records the GPU time at which the commands issued so far have completed.
    virtual void WriteTimestamp(unsigned int name) = 0;
    // Whether the query's result can be read without waiting.
    virtual bool ResultAvailable(unsigned int name) = 0;
    // The result in nanoseconds; call only once it is available.
    virtual std::uint64_t Result(unsigned int name) = 0;

protected:
    ~TimestampQueries() = default;
};

// Timer queries of the GL context current at each call.
TimestampQueries& GlTimestampQueries();

}  // namespace orv
