// Environment variables set and removed the same way on every platform, for tests that switch
// the plugin's diagnostics. The Windows runtime cannot hold an empty value: setting one removes
// the variable, so a test that means "set, with any value" uses kSetValue.
#pragma once

#include <cstdlib>

namespace orv {
namespace test {

#if defined(_WIN32)
constexpr const char* kSetValue = "1";
inline bool SetVariable(const char* name, const char* value) {
    return _putenv_s(name, value) == 0;
}
inline void RemoveVariable(const char* name) {
    _putenv_s(name, "");
}
#else
// Empty, the least a variable can hold: it still counts as set.
constexpr const char* kSetValue = "";
inline bool SetVariable(const char* name, const char* value) {
    return setenv(name, value, 1) == 0;
}
inline void RemoveVariable(const char* name) {
    unsetenv(name);
}
#endif

}  // namespace test
}  // namespace orv
