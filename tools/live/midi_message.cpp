#include "live/midi_message.h"

#include <algorithm>

namespace live {
namespace {

// Data bytes after a channel status.
int DataLength(std::uint8_t status) {
    const int type = status & 0xF0;
    return type == 0xC0 || type == 0xD0 ? 1 : 2;
}

std::uint8_t Data(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }

}  // namespace

MidiMessage ControlChange(int channel, int number, int value) {
    return {static_cast<std::uint8_t>(0xB0 | (channel & 0x0F)), Data(number), Data(value)};
}

MidiMessage NoteOn(int channel, int note, int velocity) {
    return {static_cast<std::uint8_t>(0x90 | (channel & 0x0F)), Data(note), Data(velocity)};
}

std::vector<MidiMessage> MidiParser::Feed(const std::uint8_t* bytes, std::size_t size) {
    std::vector<MidiMessage> messages;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0xF8) {
            // Real-time bytes may come anywhere, even inside SysEx, and change nothing else.
            continue;
        }
        if (b == 0xF0) {
            inSysex_ = true;
            running_ = 0;
            have_ = 0;
            continue;
        }
        if (b >= 0xF1) {
            // F7 ends SysEx; the system common messages cancel running status. Their data
            // bytes then fall on no status and are dropped.
            inSysex_ = false;
            running_ = 0;
            have_ = 0;
            continue;
        }
        if (b >= 0x80) {
            // A new status: whatever was half read is cut off.
            inSysex_ = false;
            running_ = b;
            have_ = 0;
            continue;
        }
        if (inSysex_ || running_ == 0) {
            continue;
        }
        data_[have_++] = b;
        if (have_ == DataLength(running_)) {
            messages.push_back({running_, data_[0], have_ == 2 ? data_[1] : std::uint8_t{0}});
            have_ = 0;
        }
    }
    // A port delivers whole messages: one cut off at the end of a delivery is dropped, not
    // completed by the next one's bytes. Running status carries over.
    have_ = 0;
    return messages;
}

}  // namespace live
