// The temporal buffers of effects that switch them on: the echo history, the state pair and
// the pre-pass. Their passes are not part of this build yet; GL setup already builds their
// programs (the state and pre-pass programs from the effect's own text), so they live here.
// (The shape shared by every unit is described in framework/passes/stabilisation.h.)
#pragma once

#include <string>

#include "framework/pipeline/program_builder.h"
#include "host/shader_program.h"

namespace orv {

// What GL setup hands over: which programs the effect asked for, and the assembled texts of
// the state and pre-pass programs with the vertex stage they are linked with.
struct TemporalPrograms {
    const char* vertex = nullptr;
    bool state = false;
    std::string stateText;
    bool pre = false;
    std::string preText;
    bool historyCopy = false;
};

struct TemporalBuffersView {
    bool stateReady, preReady, historyCopyReady;
};

class TemporalBuffersUnit {
public:
    // In the order of the setup: state, pre-pass, history copy.
    bool Build(ProgramBuilder& build, const TemporalPrograms& programs);
    void Release();

    TemporalBuffersView View() const;

private:
    ffglex::ShaderProgram stateProgram_;
    ffglex::ShaderProgram preProgram_;
    ffglex::ShaderProgram historyCopyProgram_;
};

}  // namespace orv
