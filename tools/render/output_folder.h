// The output folder of a render: frame_00000.png ... and sheet.png. Checked before the slow
// work starts, created only once everything else is known to be fine, and left as it was found
// when a run fails before writing anything. Each file is written under a temporary name and
// renamed when complete, so no half-written PNG is ever visible.
#pragma once

#include <set>
#include <string>

namespace render {

// "frame_00012.png": five digits, more when the frame number needs them.
std::string FrameFileName(int frame);
constexpr char kSheetFileName[] = "sheet.png";

// Whether `dir` exists as a folder or could be created (no part of its path is a file and the
// nearest existing folder is writable). Creates nothing.
bool CheckOutputFolder(const std::string& dir, std::string* error);

class OutputFolder {
public:
    // Creates the folder with its parents if needed and proves it writable with a probe file.
    bool Create(const std::string& dir, std::string* error);

    std::string FramePath(int frame) const;
    std::string SheetPath() const;

    // After a successful run: removes frame files of an earlier, longer run that this run did
    // not write, so the folder holds one sequence.
    void RemoveStaleFrames(const std::set<int>& written) const;
    // After a failed run: removes the folders this run created, if they are still empty.
    void DiscardIfUnused() const;

private:
    std::string dir_;
    std::string createdTop_;  // the outermost folder Create made, or empty
};

}  // namespace render
