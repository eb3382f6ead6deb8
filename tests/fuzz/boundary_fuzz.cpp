// Fuzz target of the host boundary: every function code that needs no GL work, with any input
// bits, any instance pointer (the live one, null, an ended one, garbage) and records filled with
// arbitrary bytes. Records are allocated at exactly their size and string buffers at exactly
// their maxToWrite, so AddressSanitizer sees any read or write beyond what a host hands over;
// every text the plugin answers is read to its end. GL codes (process, instantiate,
// deinstantiate) only get the inputs they must refuse before touching GL.
//
// Built with libFuzzer under clang (ORV_FUZZ_LIBFUZZER); elsewhere a seeded random driver feeds
// the same entry: boundary_fuzz [--runs N] [--seed N].
//
// Sections: reading the input; records; one call; set-up; entry points.
#include "fxhost/gl_context.h"
#include "fxhost/gl_api.h"
#include "host/ffgl_mixed.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue,
                                   FFInstanceID instanceID);

namespace {

// ---- Reading the input ------------------------------------------------------------------------

// Takes bytes from the front of the fuzz input; past its end every value reads as zero.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    void Fill(void* out, std::size_t count) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = offset_ < size_ ? data_[offset_++] : 0;
        }
    }
    template <typename T>
    T Take() {
        T value{};
        Fill(&value, sizeof(value));
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// ---- Records ----------------------------------------------------------------------------------

// Heap blocks of exactly the size asked for, freed after the call.
class Blocks {
public:
    void* Make(std::size_t size) {
        blocks_.emplace_back(new std::uint8_t[size == 0 ? 1 : size]);
        return blocks_.back().get();
    }
    // A record of type T with arbitrary contents.
    template <typename T>
    T* Record(Bytes& bytes) {
        auto* record = static_cast<T*>(Make(sizeof(T)));
        bytes.Fill(record, sizeof(T));
        return record;
    }
    // A string buffer of up to 64 bytes whose maxToWrite is exactly its size.
    void FillStringBuffer(StringBufferStruct* buffer, Bytes& bytes) {
        const std::uint8_t size = bytes.Take<std::uint8_t>() % 65;
        buffer->maxToWrite = size;
        buffer->address = size == 0 && bytes.Take<std::uint8_t>() % 2 ? nullptr
                                                                      : static_cast<char*>(Make(size));
    }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
};

// ---- One call ---------------------------------------------------------------------------------

struct Instances {
    FFInstanceID live = nullptr;   // made at set-up, never ended
    FFInstanceID ended = nullptr;  // made and ended at set-up
};
Instances gInstances;

FFInstanceID PickInstance(Bytes& bytes, void* local) {
    switch (bytes.Take<std::uint8_t>() % 6) {
        case 0: case 1: return gInstances.live;
        case 2: return nullptr;
        case 3: return gInstances.ended;
        case 4: return local;
        default: return reinterpret_cast<FFInstanceID>(bytes.Take<std::uintptr_t>());
    }
}

// Reads a text the plugin answered to its terminator (ASan checks every byte).
void ReadText(const void* pointer) {
    const auto bits = reinterpret_cast<std::uintptr_t>(pointer);
    if (pointer != nullptr && (bits & 0xFFFFFFFFu) != 0xFFFFFFFFu) {
        volatile std::size_t length = std::strlen(static_cast<const char*>(pointer));
        (void)length;
    }
}

void ReadBlock(const void* pointer, std::size_t size) {
    const auto bits = reinterpret_cast<std::uintptr_t>(pointer);
    if (pointer != nullptr && (bits & 0xFFFFFFFFu) != 0xFFFFFFFFu) {
        const auto* bytes = static_cast<const volatile std::uint8_t*>(pointer);
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < size; ++i) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        (void)sum;
    }
}

// Codes answered without GL work, by what their input is.
enum class Input { kValue, kPointer, kRecord };

void OneCall(Bytes& bytes) {
    Blocks blocks;
    int local = 0;
    const std::uint8_t pick = bytes.Take<std::uint8_t>();
    FFUInt32 code = pick % 56;  // every code up to 51, a few unknown ones
    if (pick >= 250) {
        code = bytes.Take<FFUInt32>();  // any code at all
    }
    FFInstanceID instance = PickInstance(bytes, &local);
    FFMixed input = ffgl::MixedValue(bytes.Take<FFUInt32>());
    const bool nullRecord = bytes.Take<std::uint8_t>() % 8 == 0;
    auto record = [&](void* pointer) { input = ffgl::MixedPointer(nullRecord ? nullptr : pointer); };

    switch (code) {
        case ffgl::kProcessOpenGL:
        case ffgl::kInstantiateGL:
            input = ffgl::MixedPointer(nullptr);  // refused before any GL call
            break;
        case ffgl::kDeinstantiateGL:
            if (instance == gInstances.live) {
                instance = gInstances.ended;  // never end the one live instance
            }
            break;
        case ffgl::kSetParameter: {
            auto* set = blocks.Record<SetParameterStruct>(bytes);
            set->NewParameterValue = ffgl::MixedValue(bytes.Take<FFUInt32>());
            record(set);
            break;
        }
        case ffgl::kSetTime:
            record(blocks.Record<double>(bytes));
            break;
        case ffgl::kResize:
            record(blocks.Record<FFGLViewportStruct>(bytes));
            break;
        case ffgl::kSetBeatInfo:
            record(blocks.Record<SetBeatinfoStruct>(bytes));
            break;
        case ffgl::kSetHostInfo: {
            auto* info = blocks.Record<SetHostinfoStruct>(bytes);
            info->name = "fuzz";
            info->version = nullptr;
            record(info);
            break;
        }
        case ffgl::kGetRange:
            record(blocks.Record<GetRangeStruct>(bytes));
            break;
        case ffgl::kGetParameterElementName:
            record(blocks.Record<GetParameterElementNameStruct>(bytes));
            break;
        case ffgl::kGetParameterElementValue:
            record(blocks.Record<GetParameterElementValueStruct>(bytes));
            break;
        case ffgl::kSetParameterElementValue:
            record(blocks.Record<SetParameterElementValueStruct>(bytes));
            break;
        case ffgl::kGetThumbnail: {
            auto* thumbnail = blocks.Record<GetThumbnailStruct>(bytes);
            thumbnail->rgbaPixelBuffer = nullptr;
            record(thumbnail);
            break;
        }
        case ffgl::kGetFileParameterExtension:
            record(blocks.Record<GetFileParameterExtensionStruct>(bytes));
            break;
        case ffgl::kGetSeparatorElementIndex:
            record(blocks.Record<GetSeparatorElementIndexStruct>(bytes));
            break;
        case ffgl::kGetParameterEvents: {
            auto* events = blocks.Record<GetParamEventsStruct>(bytes);
            const FFUInt32 room = events->numEvents % 8;
            events->numEvents = room;
            events->events = room == 0 ? nullptr
                                       : static_cast<ParamEventStruct*>(
                                             blocks.Make(room * sizeof(ParamEventStruct)));
            record(events);
            break;
        }
        case ffgl::kGetParameterGroup:
        case ffgl::kGetParameterDisplayName: {
            auto* query = blocks.Record<GetStringStruct>(bytes);
            blocks.FillStringBuffer(&query->stringBuffer, bytes);
            record(query);
            break;
        }
        default:
            break;  // the 32 input bits are the value
    }

    const FFMixed answer = plugMain(code, input, instance);

    switch (code) {
        case ffgl::kGetInfo:
            ReadBlock(answer.PointerValue, sizeof(PluginInfoStruct));
            break;
        case ffgl::kGetExtendedInfo:
            ReadBlock(answer.PointerValue, sizeof(PluginExtendedInfoStruct));
            break;
        case ffgl::kGetParameterName:
        case ffgl::kGetParameterDisplay:
        case ffgl::kGetPluginShortName:
        case ffgl::kGetParameterElementName:
        case ffgl::kGetFileParameterExtension:
            ReadText(answer.PointerValue);
            break;
        default:
            break;
    }
}

// ---- Set-up -----------------------------------------------------------------------------------

// A headless context and one live instance for the instance codes, plus the pointer of an
// instance already ended. Made once per process; a failure ends the run.
void SetUpOnce() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    std::string error;
    static std::unique_ptr<fxhost::GlContext> context = fxhost::GlContext::Create(&error);
    if (!context || !context->MakeCurrent(&error)) {
        std::fprintf(stderr, "boundary_fuzz: no GL context: %s\n", error.c_str());
        std::exit(2);
    }
    FFGLViewportStruct viewport{0, 0, 64, 16};
    auto instantiate = [&viewport] {
        void* instance = plugMain(ffgl::kInstantiateGL, ffgl::MixedPointer(&viewport), nullptr)
                             .PointerValue;
        if ((reinterpret_cast<std::uintptr_t>(instance) & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
            std::fprintf(stderr, "boundary_fuzz: the plugin refused to instantiate\n");
            std::exit(2);
        }
        return instance;
    };
    // The live one first, so the ended one's address can never come back as the live one.
    gInstances.live = instantiate();
    gInstances.ended = instantiate();
    plugMain(ffgl::kDeinstantiateGL, ffgl::MixedValue(0), gInstances.ended);
    fxhost::TakeGlErrors();
}

}  // namespace

// ---- Entry points -----------------------------------------------------------------------------

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    Bytes bytes(data, size);
    // Up to 32 calls per input, so that sequences (deinitialise, then queries) are reached.
    for (int call = 0; call < 32 && !bytes.Empty(); ++call) {
        OneCall(bytes);
    }
    // None of these calls may touch GL.
    const std::string errors = fxhost::TakeGlErrors();
    if (!errors.empty()) {
        std::fprintf(stderr, "boundary_fuzz: a non-GL call left GL errors: %s\n", errors.c_str());
        std::abort();
    }
    return 0;
}

#if !defined(ORV_FUZZ_LIBFUZZER)
// The seeded random driver where libFuzzer is not available.
int main(int argc, char** argv) {
    unsigned long long runs = 20000;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const unsigned long long value = std::strtoull(argv[i + 1], nullptr, 10);
        if (option == "--runs") {
            runs = value;
        } else if (option == "--seed") {
            seed = value;
        } else {
            std::fprintf(stderr, "usage: boundary_fuzz [--runs N] [--seed N]\n");
            return 2;
        }
    }
    std::uint64_t state = seed;
    auto next = [&state] {  // SplitMix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::vector<std::uint8_t> input;
    for (unsigned long long run = 0; run < runs; ++run) {
        input.resize(next() % 512);
        for (std::uint8_t& byte : input) {
            byte = static_cast<std::uint8_t>(next());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("boundary_fuzz: %llu inputs tried (seed %llu), no crash\n", runs, seed);
    return 0;
}
#endif
