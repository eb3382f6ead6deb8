// Media files a test needs that no codec writes for it.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace orv {
namespace test {

// A tenth of a second of a 16-bit mono tone at 8 kHz: a valid media file with sound only.
inline void WriteToneWav(const std::string& path) {
    std::ofstream wav(path, std::ios::binary);
    const std::uint32_t samples = 800;
    auto u32 = [&wav](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        wav.write(b, 4);
    };
    auto u16 = [&wav](std::uint16_t v) {
        const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        wav.write(b, 2);
    };
    wav.write("RIFF", 4);
    u32(36 + samples * 2);
    wav.write("WAVEfmt ", 8);
    u32(16);     // format chunk size
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // samples a second
    u32(16000);  // bytes a second
    u16(2);      // bytes a sample
    u16(16);     // bits a sample
    wav.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        u16(static_cast<std::uint16_t>(std::lround(8000.0 * std::sin(i * 0.3))));
    }
}

}  // namespace test
}  // namespace orv
