#include "timing.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace bench {

bool TimeWork(const std::function<bool()>& work, bool gpuQuery, Sample* sample) {
    // Whatever an earlier step left queued must not be billed to this one.
    glFinish();
    GLuint query = 0;
    if (gpuQuery) {
        glGenQueries(1, &query);
    }
    const auto start = std::chrono::steady_clock::now();
    if (gpuQuery) {
        glBeginQuery(GL_TIME_ELAPSED, query);
        // llvmpipe records a query's begin as each tile of the current scene is rasterised, the
        // last tile winning: begun in the same scene as the work, the query would time only the
        // last tiles. A flush puts the begin in a scene of its own; a GPU does not mind.
        glFlush();
    }
    const bool ok = work();
    if (gpuQuery) {
        glEndQuery(GL_TIME_ELAPSED);
    }
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    sample->cpuMs = std::chrono::duration<double, std::milli>(end - start).count();
    sample->gpuMs = 0.0;
    if (gpuQuery) {
        GLuint64 nanos = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanos);
        glDeleteQueries(1, &query);
        sample->gpuMs = static_cast<double>(nanos) / 1e6;
    }
    return ok;
}

Summary Summarise(const std::vector<double>& values) {
    Summary summary;
    if (values.empty()) {
        return summary;
    }
    summary.mean = std::accumulate(values.begin(), values.end(), 0.0) /
                   static_cast<double>(values.size());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    summary.min = *lo;
    summary.max = *hi;
    return summary;
}

}  // namespace bench
