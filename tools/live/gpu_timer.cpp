/*
 * Times the span between Begin and End, on the CPU with a steady clock and on the GPU with a pair
 * of timestamp queries. The pairs rotate through kSlots slots and are read by a later Collect once
 * ready, so nothing waits for the GPU and its figure lags behind the CPU's.
 */
#include "live/gpu_timer.h"

#include <GL/glew.h>

#include <chrono>

namespace live {
namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool GpuTimer::Create() {
    glGenQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
    pending_.fill(false);
    return queries_[0] != 0;
}

void GpuTimer::Release() {
    if (queries_[0] != 0) {
        glDeleteQueries(static_cast<GLsizei>(queries_.size()), queries_.data());
        queries_.fill(0);
    }
}

void GpuTimer::Collect() {
    for (int i = 0; i < kSlots; ++i) {
        if (!pending_[i]) {
            continue;
        }
        GLint ready = 0;
        // The end stamp is issued last, so once it is available the begin stamp is too.
        glGetQueryObjectiv(queries_[i * 2 + 1], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready) {
            continue;
        }
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries_[i * 2], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries_[i * 2 + 1], GL_QUERY_RESULT, &end);
        pending_[i] = false;
        if (end >= begin) {
            // Timestamps are in nanoseconds: a difference of 2500000 gives 2.5 ms.
            gpuMs_ = static_cast<double>(end - begin) / 1.0e6;
        }
    }
}

void GpuTimer::Begin() {
    Collect();
    // If the slot's pair is still unread, this span gets CPU timing only and gpuMs_ keeps its last
    // value.
    skipThis_ = queries_[0] == 0 || pending_[slot_];
    if (!skipThis_) {
        glQueryCounter(queries_[slot_ * 2], GL_TIMESTAMP);
    }
    cpuStart_ = NowMs();
}

void GpuTimer::End() {
    cpuMs_ = NowMs() - cpuStart_;
    if (!skipThis_) {
        glQueryCounter(queries_[slot_ * 2 + 1], GL_TIMESTAMP);
        pending_[slot_] = true;
        slot_ = (slot_ + 1) % kSlots;
    }
}

}  // namespace live
