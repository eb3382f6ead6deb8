// Linked into a plugin that carries the C++ runtime inside (-static-libstdc++), and only there.
// Debian's libstdc++.a is built against glibc 2.36, and its std::random_device calls
// arc4random, which glibc has only since 2.36: left alone, that one reference would make a
// host on glibc 2.34 or 2.35 refuse to load the plugin, which never asks for a random device.
// This definition, bound inside the plugin, reads the kernel's generator instead (getrandom,
// glibc 2.25), so a random_device still gives random numbers.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

extern "C" std::uint32_t arc4random(void) {
    std::uint32_t value = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t have = 0;
    while (have < sizeof value) {
        const ssize_t got = getrandom(bytes + have, sizeof value - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // No kernel generator (before Linux 3.17): glibc's own arc4random aborts here; a
            // plugin must never stop its host, so the caller gets what was read.
            break;
        }
    }
    return value;
}
