// Mesa compiles GLSL that stricter drivers refuse, and a program that fails on a user's GPU
// leaves the effect showing nothing. So every program the plugin can build goes through the
// Khronos reference compiler as well, for the version its text asks for.
//
// The texts are the plugin's own: the radial blur and a test effect with every temporal buffer
// are driven in-process through each path that builds a program (GL setup, the lean variants of
// both output size classes with and without the relighting, one with Mix below 1, Studio 3D,
// the reveal, the render scale, every debris shape, the flow window as written behind the
// physics unit's test seam), and the program cache hands back the text of everything built.
//
// Sections: gathering the programs; the reference compiler; the tests.
#include "embedded_shaders.h"
#include "effects/tidewash/tidewash.h"
#include "framework/passes/physics.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "host/program_cache.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"
#include "support/temp_dir.h"
#include "support/temporal_effects.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Gathering the programs ---------------------------------------------------------------------

constexpr int kW = 96;
constexpr int kH = 54;

struct ProgramText {
    std::string vertex;
    std::string fragment;
};

// A cache key is "vertex 0x01 0x01 fragment 0x01" (no geometry stage, no varyings).
ProgramText SplitKey(const std::string& key) {
    const std::size_t split = key.find("\x01\x01");
    if (split == std::string::npos || key.empty() || key.back() != '\x01') return {};
    return {key.substr(0, split), key.substr(split + 2, key.size() - split - 3)};
}

// An effect after GL setup, drawing frames over a moving picture into a small framebuffer.
class Rig {
public:
    ~Rig() {
        if (fx_) fx_->GlRelease();
        output_.Release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
    }

    bool Init(std::unique_ptr<FXBase> effect) {
        fx_ = std::move(effect);
        std::string error;
        if (!fx_->GlSetup({0, 0, kW, kH})) {
            ADD_FAILURE() << "GL setup failed";
            fx_.reset();
            return false;
        }
        if (!output_.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }

    bool Set(const char* name, float value) {
        for (FFUInt32 i = 0; i < fx_->GetNumParams(); ++i) {
            if (fx_->GetParam(i)->GetName() == name) {
                return fx_->SetParamValue(i, value) == ffgl::kSuccess;
            }
        }
        ADD_FAILURE() << "no parameter named " << name;
        return false;
    }

    // One frame; a host viewport bigger than the framebuffer makes the frame "big" for the
    // plugin while the rasteriser only fills the small framebuffer.
    void Frame(int viewportWidth = kW, int viewportHeight = kH) {
        std::string error;
        fxhost::HostTexture input;
        const fxhost::ImageRGBA8 picture = orv::test::MakeTestPicture(kW, kH);
        ASSERT_TRUE(input.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
        time_ += 1.0 / 60.0;
        fx_->SetHostTime(time_);
        output_.BindAsHostTarget();
        glViewport(0, 0, viewportWidth, viewportHeight);
        FFGLTextureStruct record = input.Record();
        FFGLTextureStruct* inputs[1] = {&record};
        const ProcessOpenGLStruct frame{1, inputs, output_.Fbo()};
        EXPECT_EQ(fx_->ProcessFrame(frame), ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        input.Release();
        fxhost::SetContractDefaults();
    }

private:
    std::unique_ptr<FXBase> fx_;
    fxhost::OutputFramebuffer output_;
    double time_ = 10.0;
};

// Every program the two effects build on the paths above, each text once. Programs live in the
// cache only while an instance uses them, so the keys are taken before each rig ends.
std::vector<ProgramText> GatherPrograms() {
    std::set<std::string> keys;
    auto take = [&keys] {
        for (const std::string& key : ffglex::ProgramCache::Keys()) keys.insert(key);
    };
    {
        Rig rig;
        if (!rig.Init(std::make_unique<ZUNA_Tidewash>())) return {};
        rig.Frame();  // GL setup's programs and the lean variant of a default frame
        rig.Frame(2048, 2048);  // the lean variant for big outputs
        rig.Set("Volume_3D", 0.7f);
        rig.Frame();  // lean with the relighting, for both size classes
        rig.Frame(2048, 2048);
        rig.Set("Mix", 0.5f);
        rig.Frame();  // lean with the relighting and Mix a uniform
        rig.Set("Mix", 1.0f);
        rig.Set("Studio_3D", 1.0f);
        rig.Set("Motion_Mode", 1.0f);
        rig.Set("Render_Scale", 3.0f);  // 50 %: the scaled output and its blit
        rig.Frame();
        rig.Set("Scope", 1.0f);
        rig.Set("Debris", 1.0f);
        // One material of each shape: Fragment, Solid, Leaf Paper, Water, Gas Fire, Light,
        // Sparks, Sand Dust, Digital.
        for (float material : {2.0f, 3.0f, 4.0f, 5.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f}) {
            rig.Set("Material", material);
            rig.Frame();
        }
        take();
    }
    {
        // The flow window as written, which tests reach through the physics unit's seam.
        orv::SetFlowWindowFormForTests(orv::FlowWindowForm::kSignalTaps);
        Rig rig;
        const bool ready = rig.Init(std::make_unique<ZUNA_Tidewash>());
        orv::SetFlowWindowFormForTests(orv::FlowWindowForm::kGradients);
        if (!ready) return {};
        rig.Frame();
        take();
    }
    {
        Rig rig;
        if (!rig.Init(std::make_unique<orv::test::TemporalProbeEffect>())) return {};
        rig.Frame();
        rig.Frame();
        take();
    }
    std::vector<ProgramText> programs;
    for (const std::string& key : keys) programs.push_back(SplitKey(key));
    return programs;
}

// ---- The reference compiler ---------------------------------------------------------------------

struct Verdict {
    bool accepted = false;
    std::string output;
};

// Compiles both stages and links them, as the GL does; the stage comes from the file name.
Verdict Validate(const orv::test::TempDir& folder, const std::string& name,
                 const ProgramText& program) {
    const std::string vertex = folder.Path(name + ".vert");
    const std::string fragment = folder.Path(name + ".frag");
    std::ofstream(vertex, std::ios::binary) << program.vertex;
    std::ofstream(fragment, std::ios::binary) << program.fragment;
    const std::string command =
        std::string("'") + GLSLANG_VALIDATOR + "' -l '" + vertex + "' '" + fragment + "' 2>&1";
    Verdict verdict;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        verdict.output = "cannot run " + command;
        return verdict;
    }
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) verdict.output.append(buffer, read);
    verdict.accepted = pclose(pipe) == 0;
    return verdict;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- The driver's messages -------------------------------------------------------------------

// The info log of a shader (or of a program, `isProgram`), without surrounding blanks.
std::string DriverLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (isProgram) {
        glGetProgramInfoLog(object, static_cast<GLsizei>(log.size()), &written, &log[0]);
    } else {
        glGetShaderInfoLog(object, static_cast<GLsizei>(log.size()), &written, &log[0]);
    }
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    const std::size_t first = log.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return log.substr(first, log.find_last_not_of(" \t\r\n") - first + 1);
}

// Compiles and links the program in the current context as the kit does; every message the
// driver gives on the way, each stage's and the link's, labelled; `linked` tells the outcome.
// Mesa keeps compiled shaders on disk and skips the compile of a text it has seen before,
// messages and all, so each text gets a line of its own at the end: a comment no run repeats.
std::string DriverMessages(const ProgramText& program, bool* linked) {
    static const std::string fresh =
        "\n// compiled afresh: " +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "\n";
    const std::string vertexText = program.vertex + fresh;
    const std::string fragmentText = program.fragment + fresh;
    std::string messages;
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    const GLuint linkedProgram = glCreateProgram();
    const std::pair<GLuint, const std::string*> stages[] = {{vertex, &vertexText},
                                                             {fragment, &fragmentText}};
    for (const auto& stage : stages) {
        const char* text = stage.second->c_str();
        glShaderSource(stage.first, 1, &text, nullptr);
        glCompileShader(stage.first);
        const std::string log = DriverLog(stage.first, false);
        if (!log.empty()) {
            messages += (stage.first == vertex ? "vertex: " : "fragment: ") + log + "\n";
        }
        glAttachShader(linkedProgram, stage.first);
    }
    glLinkProgram(linkedProgram);
    GLint status = GL_FALSE;
    glGetProgramiv(linkedProgram, GL_LINK_STATUS, &status);
    *linked = status == GL_TRUE;
    const std::string log = DriverLog(linkedProgram, true);
    if (!log.empty()) messages += "link: " + log + "\n";
    glDeleteProgram(linkedProgram);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return messages;
}

// ---- The tests ----------------------------------------------------------------------------------

class ShaderValidation : public orv::test::GlTest {
protected:
    static const std::vector<ProgramText>& Programs() {
        static const std::vector<ProgramText> programs = GatherPrograms();
        return programs;
    }
};

// The gathering must reach every kind of program, or a stage could slip past the compiler.
TEST_F(ShaderValidation, EveryKindOfProgramIsGathered) {
    const std::vector<ProgramText>& programs = Programs();
    ASSERT_FALSE(programs.empty());
    auto count = [&programs](const std::vector<std::string>& parts) {
        int n = 0;
        for (const ProgramText& p : programs) {
            bool all = true;
            for (const std::string& part : parts) all = all && Contains(p.fragment, part);
            n += all ? 1 : 0;
        }
        return n;
    };
    struct Kind {
        const char* name;
        std::vector<std::string> parts;  // all in the fragment text
        int expected;
    };
    const std::vector<Kind> kinds = {
        // Five of the radial blur (flat or relit, small or big outputs, without the blend over
        // the input; relit for small outputs with it), one of the test effect.
        {"lean variants", {"#define FX_LEAN 1"}, 5 + 1},
        {"without the blend", {"#define FX_LEAN 1", "#define FX_UNBLENDED 1"}, 4},
        {"flat lean, small outputs", {"#define FX_FLAT 1", "#define FX_INERTIA_PRE 0"}, 1},
        {"flat lean, big outputs", {"#define FX_FLAT 1", "#define FX_INERTIA_PRE 1"}, 1},
        {"relit lean, big outputs", {"#define FX_LEAN 1", "#define FX_INERTIA_PRE 1"}, 2},
        {"pre-pass", {"#define FX_PRE 1"}, 1},
        {"state", {"#define FX_STATE 1"}, 1},
    };
    for (const Kind& kind : kinds) {
        EXPECT_EQ(count(kind.parts), kind.expected) << kind.name;
    }
    for (int shape = 0; shape < 9; ++shape) {
        EXPECT_EQ(count({"#define FX_DEBRIS_SHAPE " + std::to_string(shape) + "\n"}), 1)
            << "debris render program of shape " << shape;
    }
    // The effect programs, whole and lean: the radial blur has Studio 3D, the test effect not.
    EXPECT_EQ(count({"void fxMainOrv()", "#define FX_MAKE_3D 1"}), 1 + 5);
    EXPECT_EQ(count({"void fxMainOrv()", "#define FX_MAKE_3D 0"}), 1 + 1);
    const std::vector<std::pair<const char*, const char*>> passes = {
        {"copy", orv::shaders::passes_copy_frag},
        {"field blur", orv::shaders::passes_field_blur_frag},
        {"flow gradients", orv::shaders::passes_flow_gradients_frag},
        {"flow signal", orv::shaders::passes_flow_signal_frag},
        {"history copy", orv::shaders::passes_history_copy_frag},
        {"inertia field", orv::shaders::passes_inertia_field_frag},
        {"mask", orv::shaders::passes_mask_frag},
        {"motion field", orv::shaders::passes_motion_field_frag},
        {"physics", orv::shaders::passes_physics_frag},
        {"reveal", orv::shaders::passes_reveal_frag},
        {"stabilise field", orv::shaders::passes_stabilise_field_frag},
        {"stabilise input", orv::shaders::passes_stabilise_input_frag},
        {"debris simulation", orv::shaders::debris_simulation_frag},
        {"debris atlas", orv::shaders::debris_atlas_frag},
        {"debris bins", orv::shaders::debris_bins_frag},
    };
    for (const auto& pass : passes) {
        // The debris texts get their constants after the version line; the rest of the text
        // is the file's.
        const std::string body = std::string(pass.second).substr(FirstLine(pass.second).size());
        EXPECT_GE(count({body}), 1) << "no program with the " << pass.first << " pass";
    }
}

TEST_F(ShaderValidation, EveryProgramPassesTheReferenceCompilerForItsVersion) {
    const std::vector<ProgramText>& programs = Programs();
    ASSERT_FALSE(programs.empty());
    orv::test::TempDir folder("shaders");
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const ProgramText& program = programs[i];
        const std::string name = "program" + std::to_string(i);
        EXPECT_EQ(FirstLine(program.vertex), "#version 410 core") << name;
        EXPECT_EQ(FirstLine(program.fragment), "#version 410 core") << name;
        const Verdict verdict = Validate(folder, name, program);
        EXPECT_TRUE(verdict.accepted) << name << ":\n" << verdict.output;
    }
    std::printf("%zu programs through the reference compiler\n", programs.size());
}

// A host writes every compiler message into its log, where a warning looks like a fault and
// hides the next real one. The driver the suite runs on (each run of the suite has its own)
// compiles and links every program without a single message.
TEST_F(ShaderValidation, TheDriverCompilesEveryProgramWithoutAMessage) {
    const std::vector<ProgramText>& programs = Programs();
    ASSERT_FALSE(programs.empty());
    for (std::size_t i = 0; i < programs.size(); ++i) {
        bool linked = false;
        const std::string messages = DriverMessages(programs[i], &linked);
        EXPECT_TRUE(linked) << "program" << i << " does not link:\n" << messages;
        EXPECT_EQ(messages, "") << "program" << i << ", on "
                                << reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
}

// The check must catch what Mesa lets through: a 4.3 built-in in a 4.1 text, and a 4.3
// built-in function. The planted texts are real programs with one line added.
TEST_F(ShaderValidation, TheReferenceCompilerRefusesALaterBuiltInThatMesaAccepts) {
    const std::vector<ProgramText>& programs = Programs();
    ASSERT_FALSE(programs.empty());
    const ProgramText& real = programs.front();
    orv::test::TempDir folder("shaders");
    ASSERT_TRUE(Validate(folder, "real", real).accepted);
    const std::vector<std::pair<const char*, const char*>> plants = {
        {"textureQueryLevels (4.30)",
         "uniform sampler2D plantedTexture;\n"
         "float planted() { return float(textureQueryLevels(plantedTexture)); }\n"},
        {"gl_Layer in a fragment stage (4.30)", "int planted() { return gl_Layer; }\n"},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.first);
        ProgramText planted = real;
        const std::size_t afterVersion = planted.fragment.find('\n') + 1;
        planted.fragment.insert(afterVersion, plant.second);
        const Verdict verdict = Validate(folder, "planted", planted);
        EXPECT_FALSE(verdict.accepted) << verdict.output;
        EXPECT_TRUE(Contains(verdict.output, "ERROR")) << verdict.output;
        // Printed for the record: what a planted fault looks like.
        std::printf("planted %s:\n%s\n", plant.first, verdict.output.c_str());
    }
}

}  // namespace
