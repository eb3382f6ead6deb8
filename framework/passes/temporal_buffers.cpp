/*
 * Compiles up to three programs on request and stops at the first failure, leaving those already
 * built for Release to free. A program that was not asked for is skipped and does not count as a
 * failure.
 */
#include "framework/passes/temporal_buffers.h"

#include "embedded_shaders.h"

namespace orv {

bool TemporalBuffersUnit::Build(ProgramBuilder& build, const TemporalPrograms& programs) {
    if (programs.state && !build.Assembled(stateProgram_, programs.vertex, programs.stateText)) {
        return false;
    }
    if (programs.pre && !build.Assembled(preProgram_, programs.vertex, programs.preText)) {
        return false;
    }
    return !programs.historyCopy ||
           build.Fullscreen(historyCopyProgram_, shaders::passes_history_copy_frag);
}

void TemporalBuffersUnit::Release() {
    stateProgram_.release();
    preProgram_.release();
    historyCopyProgram_.release();
}

TemporalBuffersView TemporalBuffersUnit::View() const {
    return {stateProgram_.IsReady(), preProgram_.IsReady(), historyCopyProgram_.IsReady()};
}

}  // namespace orv
