// Appending a line to a diagnostics file: opened and closed again for every line, so the
// user can move, read or delete the file while the host runs.
#include "framework/diagnostics/diagnostics_platform.h"

namespace orv {
namespace diagnostics_platform {

bool AppendToFile(const std::string& path, const std::string& text) {
    std::FILE* file = OpenForAppend(path);
    if (!file) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}

}  // namespace diagnostics_platform
}  // namespace orv
