// MIDI bytes as a port delivers them, made into the channel messages the mapping reads. A
// controller or a driver may send running status (data bytes after an earlier status), SysEx
// of any length, real-time bytes in the middle of a message, or a message cut off by the next
// status or by the end of a delivery; the parser keeps what is whole and drops the rest, and
// never reads past its input.
// Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace live {

struct MidiMessage {
    std::uint8_t status = 0;  // 0x80..0xEF: the type in the high nibble, the channel low
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    int Type() const { return status & 0xF0; }
    int Channel() const { return status & 0x0F; }  // 0..15
    bool IsControlChange() const { return Type() == 0xB0; }
    // A note on of velocity 0 is a note off.
    bool IsNoteOn() const { return Type() == 0x90 && data2 > 0; }
    bool IsNoteOff() const { return Type() == 0x80 || (Type() == 0x90 && data2 == 0); }
};

MidiMessage ControlChange(int channel, int number, int value);
MidiMessage NoteOn(int channel, int note, int velocity);

// One per port: running status carries over from one delivery to the next.
class MidiParser {
public:
    // The whole channel messages in `bytes`, in order; system messages are skipped.
    std::vector<MidiMessage> Feed(const std::uint8_t* bytes, std::size_t size);

private:
    std::uint8_t running_ = 0;  // 0: none (after SysEx or a system common message)
    std::uint8_t data_[2] = {0, 0};
    int have_ = 0;
    bool inSysex_ = false;
};

}  // namespace live
