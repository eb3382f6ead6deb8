// Notices that a file was rewritten (the plugin rebuilt): its modification time or size
// changed since the last look, and then stayed the same for one more look, so a file still
// being written is not picked up half-way. Looks only as often as asked.
#pragma once

#include <cstdint>
#include <string>

namespace live {

class FileWatch {
public:
    explicit FileWatch(std::string path = std::string());

    // Takes the file's present state as the known one.
    void Rebase();
    // One look. True once per change, at the first look that sees the changed file settled.
    bool Changed();

    const std::string& Path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        std::int64_t time = 0;
        std::uintmax_t size = 0;
        bool operator==(const Stamp& o) const {
            return exists == o.exists && time == o.time && size == o.size;
        }
    };
    Stamp Look() const;

    std::string path_;
    Stamp known_;
    Stamp pending_;
    bool hasPending_ = false;
};

}  // namespace live
