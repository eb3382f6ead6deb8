// The live host's control logic, pure: MIDI bytes made into messages, the mapping (learn,
// 7- and 14-bit CCs, ranges, notes, soft takeover, feedback), the mapping file, tempo, the OSC
// address space and the control queue. The inputs themselves (RtMidi, liblo, Link) are driven
// end to end in live_remote_test.
#include "live/control_queue.h"
#include "live/live_options.h"
#include "live/midi_map_file.h"
#include "live/midi_mapping.h"
#include "live/midi_message.h"
#include "live/midi_ports.h"
#include "live/osc_requests.h"
#include "live/tempo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace {

using namespace live;

// ---- MIDI bytes -------------------------------------------------------------------------------

std::vector<MidiMessage> Parse(const std::vector<std::vector<std::uint8_t>>& deliveries) {
    // One parser takes all the deliveries in turn, because its state has to outlive a delivery:
    // {0xB2, 1, 5} then {1, 6} gives a second B2 message only if the status is remembered. A data
    // byte left over at the end of a delivery is not kept: {0xB0, 7} then {40, 50} gives "B0 40
    // 50;", not a message starting with 7.
    MidiParser parser;
    std::vector<MidiMessage> all;
    for (const auto& d : deliveries) {
        const auto some = parser.Feed(d.data(), d.size());
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

std::string Text(const std::vector<MidiMessage>& messages) {
    std::string out;
    // The longest text for byte-sized fields is 11 characters, as in "B0 127 127;", plus the
    // terminator, so 16 is enough.
    char one[16];
    for (const MidiMessage& m : messages) {
        std::snprintf(one, sizeof(one), "%02X %d %d;", m.status, m.data1, m.data2);
        out += one;
    }
    return out;
}

// Each row gives the deliveries and the text of the messages that must come out. A real-time byte
// such as 0xF8 is dropped without disturbing the message around it, while SysEx and system common
// bytes also end running status, so the data bytes after them belong to nothing. A program change
// has one data byte, so C0 5 6 is two messages with data2 left at 0.
TEST(LiveMidiBytes, WholeMessagesSurviveWhateverComesAroundThem) {
    const struct {
        const char* what;
        std::vector<std::vector<std::uint8_t>> deliveries;
        const char* expected;
    } cases[] = {
        {"plain", {{0xB0, 7, 100}, {0x91, 36, 90}}, "B0 7 100;91 36 90;"},
        {"running status", {{0xB0, 7, 1, 7, 2, 8, 3}}, "B0 7 1;B0 7 2;B0 8 3;"},
        {"running status across deliveries", {{0xB2, 1, 5}, {1, 6}}, "B2 1 5;B2 1 6;"},
        {"SysEx skipped, then nothing runs", {{0xF0, 0x7E, 1, 2, 0xF7, 7, 9}, {0xB0, 1, 2}},
         "B0 1 2;"},
        {"SysEx never ended, cut by a status", {{0xF0, 1, 2, 3}, {0xB0, 4, 5}}, "B0 4 5;"},
        {"real time inside a message", {{0xB0, 7, 0xF8, 64, 0xFE}}, "B0 7 64;"},
        {"cut off by the next status", {{0xB0, 7}, {0x90, 60, 100}}, "90 60 100;"},
        {"cut off by the end of a delivery, then running status", {{0xB0, 7}, {40, 50}},
         "B0 40 50;"},
        {"data with no status at all", {{7, 8, 9}}, ""},
        {"program change has one data byte", {{0xC0, 5, 6}}, "C0 5 0;C0 6 0;"},
        {"system common cancels running status", {{0x90, 60, 1, 0xF3, 2, 60, 1}}, "90 60 1;"},
        {"empty", {{}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(Parse(c.deliveries)), c.expected) << c.what;
    }
}

TEST(LiveMidiBytes, RandomBytesNeverMakeAnInvalidMessage) {
    MidiParser parser;
    // A fixed seed makes a failure repeatable. The unsigned arithmetic wraps by definition, and
    // the byte is taken from bits 16 to 23 because the low bits of such a generator repeat after
    // short periods.
    unsigned seed = 12345;
    std::vector<std::uint8_t> bytes(200000);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    const auto messages = parser.Feed(bytes.data(), bytes.size());
    // Without this check, a parser that returned nothing would pass the loop below.
    EXPECT_FALSE(messages.empty());
    for (const MidiMessage& m : messages) {
        // Only channel messages may come out: status 0x80 to 0xEF and data bytes of 7 bits. ASSERT
        // stops at the first bad message instead of reporting thousands.
        ASSERT_GE(m.status, 0x80);
        ASSERT_LT(m.status, 0xF0);
        ASSERT_LT(m.data1, 0x80);
        ASSERT_LT(m.data2, 0x80);
    }
}

// ---- Mapping ----------------------------------------------------------------------------------

std::vector<render::ParamDescriptor> Table() {
    // The tests refer to these rows by position: 0 is a plain range, 1 a range through zero, 2 a
    // boolean, 3 an option with three labels, 4 an event. A row inserted in the middle shifts the
    // index in the case tables and the meaning of Rig::values.
    std::vector<render::ParamDescriptor> t(5);
    t[0].name = "Amount";
    t[0].minimum = 0.0f;
    t[0].maximum = 1.0f;
    t[0].defaultValue = 0.5f;
    t[1].name = "Center_X";
    // The name and the display name differ, and the tests reach this row by either, in any letter
    // case: "Center X", "center_x", "CENTER_X".
    t[1].displayName = "Center X";
    t[1].minimum = -1.0f;
    t[1].maximum = 1.0f;
    t[2].name = "Studio_3D";
    t[2].displayName = "Studio 3D";
    t[2].type = ffgl::kParamBoolean;
    t[3].name = "Scope";
    t[3].type = ffgl::kParamOption;
    // Each label's value equals its position, so a test can read 2.0 both as the third label and
    // as the stored value.
    t[3].labels = {{"Full", 0.0f}, {"Person", 1.0f}, {"Luma", 2.0f}};
    t[4].name = "Reseed";
    t[4].type = ffgl::kParamEvent;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The index must equal the position, since Rig::Feed uses a change's index directly as a
        // subscript into its values.
        t[i].index = static_cast<FFUInt32>(i);
    }
    return t;
}

// A mapper over Table() with its values, fed message by message as the host does.
struct Rig {
    MidiMapper mapper;
    // One value per row of Table(), in the same order. Amount starts at 0.5, which is what the
    // "leaves it" rows expect when a message must not act.
    std::vector<float> values = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    double clock = 0.0;

    // Without bindings the mapper starts with the table alone, as the learn test needs.
    explicit Rig(const std::vector<MidiBinding>& bindings = {}) {
        mapper.SetTable(Table());
        mapper.SetBindings(bindings);
    }
    // Feeds and applies; returns the changes.
    std::vector<MidiChange> Feed(const MidiMessage& m, bool* learned = nullptr) {
        // Each message comes 10 ms after the one before. The mapper judges by this time whether an
        // LSB follows a learned CC closely enough to make it 14-bit, so a test that needs a pause
        // adds to the clock itself.
        clock += 0.01;
        auto changes = mapper.Feed(m, clock, values, learned);
        // The changes are written back before the next message, because toggling, stepping through
        // options and soft takeover all start from the current value. A test that writes to values
        // directly stands for a change made somewhere else, and tells the mapper with
        // ChangedElsewhere.
        for (const MidiChange& c : changes) {
            values[c.index] = c.value;
        }
        return changes;
    }
};

// The channel keeps its default, which accepts messages on any channel: the 7-bit rows below send
// on 0 and on 5. Soft takeover is off unless asked for, so a single message is enough to move the
// value.
MidiBinding Cc(const std::string& parameter, int number, bool soft = false) {
    MidiBinding b;
    b.parameter = parameter;
    b.number = number;
    b.softTakeover = soft;
    return b;
}

// A 7-bit control gives minimum + (maximum - minimum) * data / 127. A 14-bit one joins two CCs,
// the LSB arriving on the number plus 32, and divides by 16383: MSB 64 and LSB 0 on CCs 1 and 33
// make 64 * 128 = 8192, just above the middle of -1 to 1.
TEST(LiveMidiMapping, ControlChangesSpanTheBindingsRange) {
    MidiBinding wide = Cc("Amount", 7);
    MidiBinding narrow = Cc("Center X", 8);
    // The binding's own range replaces the parameter's -1 to 1, so data 127 gives 0.5 here. Left
    // unset, as in the binding above, the parameter's range applies.
    narrow.minimum = -0.5f;
    narrow.maximum = 0.5f;
    MidiBinding inverted = Cc("Amount", 9);
    inverted.invert = true;
    MidiBinding fourteen = Cc("center_x", 1);
    fourteen.source = MidiSource::kCc14;
    MidiBinding channel = Cc("Amount", 10);
    // Channels count from 0 in code, so this is the one that Describe and the mapping file call 4.
    channel.channel = 3;
    const struct {
        const char* what;
        MidiBinding binding;
        std::vector<MidiMessage> messages;
        unsigned index;
        float expected;
    } cases[] = {
        {"7-bit bottom", wide, {ControlChange(0, 7, 0)}, 0, 0.0f},
        {"7-bit top", wide, {ControlChange(5, 7, 127)}, 0, 1.0f},
        {"7-bit middle", wide, {ControlChange(0, 7, 64)}, 0, 64.0f / 127.0f},
        {"own minimum and maximum", narrow, {ControlChange(0, 8, 127)}, 1, 0.5f},
        {"own minimum", narrow, {ControlChange(0, 8, 0)}, 1, -0.5f},
        {"inverted", inverted, {ControlChange(0, 9, 127)}, 0, 0.0f},
        {"14-bit MSB then LSB", fourteen,
         {ControlChange(0, 1, 64), ControlChange(0, 33, 0)}, 1, -1.0f + 2.0f * 8192 / 16383.0f},
        {"14-bit full", fourteen, {ControlChange(0, 1, 127), ControlChange(0, 33, 127)}, 1, 1.0f},
        {"14-bit LSB finer than a 7-bit step", fourteen,
         {ControlChange(0, 1, 0), ControlChange(0, 33, 1)}, 1, -1.0f + 2.0f / 16383.0f},
        {"the binding's channel", channel, {ControlChange(3, 10, 127)}, 0, 1.0f},
        {"another channel leaves it", channel, {ControlChange(2, 10, 127)}, 0, 0.5f},
        {"another CC leaves it", wide, {ControlChange(0, 70, 127)}, 0, 0.5f},
    };
    for (const auto& c : cases) {
        // A new rig for each row, so no value, knob position or half of a 14-bit pair carries over
        // from the row before.
        Rig rig({c.binding});
        for (const MidiMessage& m : c.messages) {
            rig.Feed(m);
        }
        EXPECT_NEAR(rig.values[c.index], c.expected, 1e-6) << c.what;
    }
}

TEST(LiveMidiMapping, BooleansOptionsAndEventsFromControlsAndNotes) {
    MidiBinding note;
    note.source = MidiSource::kNote;
    note.number = 36;
    note.softTakeover = false;
    // The binding is taken by value, so the shared note binding stays as it is. With kAuto the
    // parameter's type decides what a press does: a boolean toggles, an option steps, a range
    // switches between its ends and an event fires.
    auto with = [](MidiBinding b, const std::string& p, NoteAction a = NoteAction::kAuto) {
        b.parameter = p;
        b.action = a;
        return b;
    };
    const struct {
        const char* what;
        MidiBinding binding;
        std::vector<MidiMessage> messages;
        unsigned index;
        std::vector<float> after;  // the value after each message
    } cases[] = {
        {"CC to a boolean: on from the middle", Cc("Studio 3D", 2),
         {ControlChange(0, 2, 63), ControlChange(0, 2, 64), ControlChange(0, 2, 10)}, 2,
         {0.0f, 1.0f, 0.0f}},
        {"CC across an option's labels", Cc("Scope", 3),
         {ControlChange(0, 3, 0), ControlChange(0, 3, 64), ControlChange(0, 3, 127)}, 3,
         {0.0f, 1.0f, 2.0f}},
        {"a note toggles a boolean on each press", with(note, "Studio 3D"),
         {NoteOn(0, 36, 100), NoteOn(0, 36, 0), NoteOn(0, 36, 100)}, 2, {1.0f, 1.0f, 0.0f}},
        {"momentary: on while held", with(note, "Studio 3D", NoteAction::kMomentary),
         {NoteOn(0, 36, 100), MidiMessage{0x80, 36, 0}}, 2, {1.0f, 0.0f}},
        {"a note steps an option, wrapping", with(note, "Scope"),
         {NoteOn(0, 36, 1), NoteOn(0, 36, 1), NoteOn(0, 36, 1)}, 3, {1.0f, 2.0f, 0.0f}},
        {"a note switches a range between its ends", with(note, "Center X"),
         {NoteOn(0, 36, 1), NoteOn(0, 36, 1)}, 1, {1.0f, -1.0f}},
    };
    // The boolean switches between 63 (0.496 of full travel) and 64 (0.504). For the option, 64
    // lies nearest the second of three evenly spaced labels. A note-on with velocity 0 counts as a
    // release, which is why the toggle row expects 1.0 twice before the next press turns it off.
    for (const auto& c : cases) {
        Rig rig({c.binding});
        // Guards the subscript into the expected values below.
        ASSERT_EQ(c.messages.size(), c.after.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            rig.Feed(c.messages[i]);
            EXPECT_FLOAT_EQ(rig.values[c.index], c.after[i]) << c.what << ", message " << i;
        }
    }
    // An event fires once per press, and a CC fires it once per upward crossing.
    Rig events({with(note, "Reseed"), Cc("Reseed", 5)});
    EXPECT_EQ(events.Feed(NoteOn(0, 36, 90)).size(), 1u);
    EXPECT_TRUE(events.Feed(NoteOn(0, 36, 0)).empty());
    std::size_t fired = 0;
    // Only 70 and the last 90 fire: 100 and 127 are still above the middle, and the 30 has to come
    // first to arm the control again.
    for (int v : {0, 40, 70, 100, 127, 30, 90}) {
        fired += events.Feed(ControlChange(0, 5, v)).size();
    }
    EXPECT_EQ(fired, 2u);
}

TEST(LiveMidiMapping, SoftTakeoverWaitsUntilTheKnobReachesTheValue) {
    Rig rig({Cc("Amount", 7, true)});
    // Data 10 and 40 are 0.079 and 0.315, both below 0.5. Data 70 is 0.551, so the value was
    // passed between two messages and the knob takes over without having hit it exactly.
    rig.values[0] = 0.5f;
    // Far below: held. Moving up past the value: taken over, and followed from then on.
    EXPECT_TRUE(rig.Feed(ControlChange(0, 7, 10)).empty());
    EXPECT_TRUE(rig.Feed(ControlChange(0, 7, 40)).empty());
    EXPECT_FLOAT_EQ(rig.values[0], 0.5f);
    ASSERT_EQ(rig.Feed(ControlChange(0, 7, 70)).size(), 1u);
    EXPECT_FLOAT_EQ(rig.values[0], 70.0f / 127.0f);
    rig.Feed(ControlChange(0, 7, 20));
    EXPECT_FLOAT_EQ(rig.values[0], 20.0f / 127.0f);
    // A preset puts the value elsewhere: the knob holds again until it gets there.
    rig.values[0] = 0.9f;
    // This ends the takeover. Without it the mapper would still count the knob as in control, and
    // data 25 would pull the value from 0.9 down to about 0.2.
    rig.mapper.ChangedElsewhere(0);
    EXPECT_TRUE(rig.Feed(ControlChange(0, 7, 25)).empty());
    EXPECT_FLOAT_EQ(rig.values[0], 0.9f);
    // Landing within two steps of it counts as reaching it.
    ASSERT_EQ(rig.Feed(ControlChange(0, 7, 113)).size(), 1u);
    EXPECT_FLOAT_EQ(rig.values[0], 113.0f / 127.0f);
    // Coming down from above past it counts too.
    rig.values[0] = 0.3f;
    rig.mapper.ChangedElsewhere(0);
    EXPECT_TRUE(rig.Feed(ControlChange(0, 7, 100)).empty());
    // 0.3 lies at 38.1. The knob was above it at 100 and is below it at 5, so the value was
    // crossed on the way down.
    EXPECT_EQ(rig.Feed(ControlChange(0, 7, 5)).size(), 1u);
    // Without soft takeover the first message jumps.
    Rig hard({Cc("Amount", 7, false)});
    hard.Feed(ControlChange(0, 7, 0));
    EXPECT_FLOAT_EQ(hard.values[0], 0.0f);
}

TEST(LiveMidiMapping, LearnBindsRebindsUpgradesTo14BitAndClears) {
    Rig rig;
    bool learned = false;
    // Arms learning for the parameter with this index. The next control that moves becomes its
    // binding, and Learning() then goes back to -1.
    rig.mapper.Learn(0);
    EXPECT_EQ(rig.mapper.Learning(), 0);
    // The learning move itself sets nothing.
    EXPECT_TRUE(rig.Feed(ControlChange(2, 7, 90), &learned).empty());
    EXPECT_TRUE(learned);
    EXPECT_EQ(rig.mapper.Learning(), -1);
    ASSERT_NE(rig.mapper.BindingOf(0), nullptr);
    // The description counts channels from 1, so the message's channel 2 reads as 3.
    EXPECT_EQ(MidiMapper::Describe(*rig.mapper.BindingOf(0)), "CC 7 ch 3");
    // Bound soft: it takes over once it reaches the value.
    rig.Feed(ControlChange(2, 7, 64));
    // 64 / 127 is 0.504, within one step of the stored 0.5, so the softly bound knob takes over
    // here. The jump to 127 that follows would have worked less plainly if the knob had still been
    // held.
    EXPECT_NEAR(rig.values[0], 64.0f / 127.0f, 1e-6);
    rig.Feed(ControlChange(2, 7, 127));
    EXPECT_FLOAT_EQ(rig.values[0], 1.0f);
    // Another channel is another control.
    rig.Feed(ControlChange(3, 7, 0));
    EXPECT_FLOAT_EQ(rig.values[0], 1.0f);

    // A second learn rebinds: the old CC leaves the parameter.
    rig.mapper.Learn(0);
    rig.Feed(NoteOn(0, 40, 100));
    EXPECT_EQ(MidiMapper::Describe(*rig.mapper.BindingOf(0)), "note 40 ch 1");
    // Read after the learning press, so the check below sees only what the old CC does.
    const float before = rig.values[0];
    rig.Feed(ControlChange(2, 7, 3));
    EXPECT_FLOAT_EQ(rig.values[0], before);

    // A control learned for another parameter leaves the first.
    rig.mapper.Learn(2);
    rig.Feed(NoteOn(0, 40, 100));
    // Learning moves a control instead of sharing it: note 40 now belongs to parameter 2, and
    // parameter 0 is left with no binding.
    EXPECT_EQ(rig.mapper.BindingOf(0), nullptr);
    EXPECT_EQ(MidiMapper::Describe(*rig.mapper.BindingOf(2)), "note 40 ch 1");

    // An LSB on n+32 right after a learned CC n makes it 14-bit; later it would not.
    rig.mapper.Learn(1);
    rig.Feed(ControlChange(0, 4, 64));
    // 36 is 4 + 32, the LSB partner of the CC just learned, and it arrives 10 ms later.
    rig.Feed(ControlChange(0, 36, 0));
    EXPECT_EQ(MidiMapper::Describe(*rig.mapper.BindingOf(1)), "CC 4+36 ch 1");
    rig.mapper.Learn(0);
    rig.Feed(ControlChange(0, 5, 64));
    // With the 10 ms that Feed adds, CC 37 comes 1.01 s after CC 5. That is too late for a pair,
    // so it is taken as a separate control and the binding stays 7-bit.
    rig.clock += 1.0;
    rig.Feed(ControlChange(0, 37, 0));
    EXPECT_EQ(MidiMapper::Describe(*rig.mapper.BindingOf(0)), "CC 5 ch 1");

    rig.mapper.Clear(1);
    EXPECT_EQ(rig.mapper.BindingOf(1), nullptr);
    // What remains is CC 5 on parameter 0 and note 40 on parameter 2.
    EXPECT_EQ(rig.mapper.Bindings().size(), 2u);
}

// Feedback turns a value back into the message that would have produced it, with rounding: 0.5 *
// 127 = 63.5 goes out as 64, and the middle of the 14-bit range, 8191.5, as 8192, which is MSB 64
// and LSB 0. An inverted binding inverts here too. A binding without a channel of its own sends on
// channel 0.
TEST(LiveMidiMapping, FeedbackPutsTheControllerWhereTheValueIs) {
    MidiBinding fourteen = Cc("Center X", 1);
    fourteen.source = MidiSource::kCc14;
    fourteen.channel = 4;
    MidiBinding inverted = Cc("Amount", 7);
    inverted.invert = true;
    MidiBinding pad;
    pad.parameter = "Studio 3D";
    pad.source = MidiSource::kNote;
    pad.number = 36;
    const struct {
        const char* what;
        MidiBinding binding;
        unsigned index;
        float value;
        const char* expected;
    } cases[] = {
        {"7-bit", Cc("Amount", 7), 0, 0.5f, "B0 7 64;"},
        {"inverted", inverted, 0, 1.0f, "B0 7 0;"},
        {"14-bit pair on its channel", fourteen, 1, 1.0f, "B4 1 127;B4 33 127;"},
        {"14-bit middle", fourteen, 1, 0.0f, "B4 1 64;B4 33 0;"},
        {"option by label position", Cc("Scope", 3), 3, 1.0f, "B0 3 64;"},
        {"out of range is clamped", Cc("Amount", 7), 0, 7.0f, "B0 7 127;"},
        {"a pad's light", pad, 2, 1.0f, "90 36 127;"},
        {"events send nothing", Cc("Reseed", 9), 4, 1.0f, ""},
    };
    for (const auto& c : cases) {
        Rig rig({c.binding});
        EXPECT_EQ(Text(rig.mapper.Feedback(c.index, c.value)), c.expected) << c.what;
    }
    // A value fed back lets the knob take over where it now stands.
    Rig rig({Cc("Amount", 7, true)});
    // 0.25 * 127 = 31.75 is sent as 32. The knob then answers with 33, one step further, which is
    // close enough to take over at once.
    rig.values[0] = 0.25f;
    rig.mapper.ChangedElsewhere(0);
    const auto back = rig.mapper.Feedback(0, 0.25f);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(rig.Feed(ControlChange(0, 7, back[0].data2 + 1)).size(), 1u);
}

// ---- Mapping file -----------------------------------------------------------------------------

TEST(LiveMidiMapFile, BindingsRoundTripByName) {
    MidiBinding a = Cc("Amount", 7, true);
    // Channel 0 is a real channel and must come back as 0, distinct from the -1 that stands for no
    // channel set, as in the second binding.
    a.channel = 0;
    a.minimum = 0.2f;
    a.maximum = 0.9f;
    a.invert = true;
    MidiBinding b = Cc("Center X", 1, false);
    b.source = MidiSource::kCc14;
    MidiBinding c;
    c.parameter = "Studio 3D";
    c.source = MidiSource::kNote;
    c.number = 36;
    c.action = NoteAction::kMomentary;
    MappingLoad load;
    std::string error;
    ASSERT_TRUE(ParseMapping(MappingText({a, b, c}), &load, &error)) << error;
    ASSERT_EQ(load.bindings.size(), 3u);
    EXPECT_TRUE(load.rejected.empty());
    const MidiBinding& ra = load.bindings[0];
    EXPECT_EQ(ra.parameter, "Amount");
    EXPECT_EQ(ra.channel, 0);
    EXPECT_FLOAT_EQ(*ra.minimum, 0.2f);
    EXPECT_FLOAT_EQ(*ra.maximum, 0.9f);
    EXPECT_TRUE(ra.invert);
    EXPECT_TRUE(ra.softTakeover);
    EXPECT_EQ(load.bindings[1].source, MidiSource::kCc14);
    EXPECT_EQ(load.bindings[1].channel, -1);
    EXPECT_FALSE(load.bindings[1].softTakeover);
    EXPECT_EQ(load.bindings[2].source, MidiSource::kNote);
    EXPECT_EQ(load.bindings[2].action, NoteAction::kMomentary);

    orv::test::TempDir dir("live_control_test");
    const std::string path = dir.Path("map.json");
    ASSERT_TRUE(LoadMappingFile(path, &load, &error)) << "a missing file is an empty mapping";
    // load still held the three bindings parsed above, so this also shows that loading replaces
    // the old content instead of adding to it.
    EXPECT_TRUE(load.bindings.empty());
    ASSERT_TRUE(SaveMappingFile(path, {a, c}, &error)) << error;
    ASSERT_TRUE(LoadMappingFile(path, &load, &error)) << error;
    EXPECT_EQ(load.bindings.size(), 2u);
}

TEST(LiveMidiMapFile, BadEntriesAreSkippedWithTheirReasonAndNonMappingsRefused) {
    // The first nine entries are each wrong in one way and the tenth is good. A 14-bit CC stops at
    // 31 because its LSB needs the number plus 32. Channels in the file run from 1 to 16, so the
    // 16 of the last entry is stored as 15.
    const std::string text = R"({"midi": [
        {"parameter": "Amount", "cc": 128},
        {"parameter": "Amount", "cc14": 40},
        {"parameter": "Amount", "cc": 1, "note": 2},
        {"cc": 1},
        {"parameter": "Amount", "cc": 1, "channel": 17},
        {"parameter": "Amount", "cc": 1, "min": "low"},
        {"parameter": "Amount", "note": 1, "action": "explode"},
        {"parameter": "Amount", "cc": 1, "invert": 1},
        7,
        {"parameter": "Amount", "cc": 3, "channel": 16}]})";
    MappingLoad load;
    std::string error;
    ASSERT_TRUE(ParseMapping(text, &load, &error)) << error;
    ASSERT_EQ(load.bindings.size(), 1u);
    EXPECT_EQ(load.bindings[0].channel, 15);
    // One fragment per bad entry, in file order. The index works as the entry number only while
    // the bad entries come before the good one, so a new bad entry belongs ahead of the last line.
    const char* reasons[] = {"0..127", "0..31", "one of", "parameter", "1..16",
                             "number", "action", "true or false", "not an object"};
    ASSERT_EQ(load.rejected.size(), std::size(reasons));
    for (std::size_t i = 0; i < load.rejected.size(); ++i) {
        EXPECT_NE(load.rejected[i].find(reasons[i]), std::string::npos) << load.rejected[i];
        // rfind with position 0 matches only at the start of the text, so the reason must begin
        // with the entry's number, counted from 1.
        EXPECT_EQ(load.rejected[i].rfind("entry " + std::to_string(i + 1) + ":", 0), 0u)
            << load.rejected[i];
    }
    // A bad entry costs only itself, but text that is not an object with a "midi" list is refused
    // as a whole: empty text, broken JSON, a bare list, a missing key, a number in place of the
    // list.
    for (const char* bad : {"", "{", "[]", "{\"values\": {}}", "{\"midi\": 3}"}) {
        EXPECT_FALSE(ParseMapping(bad, &load, &error)) << bad;
    }
}

// ---- Tempo ------------------------------------------------------------------------------------

TEST(LiveTempo, TapTempoAveragesTheLastTapsAndStartsAgainAfterAPause) {
    TapTempo tap;
    EXPECT_FALSE(tap.Tap(10.0));
    // A tempo is 60 divided by the average interval in seconds: 0.5 s gives 120. The first tap has
    // no interval, so it returns nothing.
    EXPECT_NEAR(*tap.Tap(10.5), 120.0, 1e-9);
    EXPECT_NEAR(*tap.Tap(11.1), 60.0 / 0.55, 1e-9);  // the average of both intervals
    // Five taps are kept: the oldest intervals leave the average.
    for (double t : {11.6, 12.1, 12.6, 13.1}) {
        tap.Tap(t);
    }
    // The taps kept are now 11.6 to 13.6, four intervals of 0.5 s. The 0.6 s interval from the
    // start has dropped out, otherwise the result would lie below 120.
    EXPECT_NEAR(*tap.Tap(13.6), 120.0, 1e-9);
    // A bounce closer than the fastest tempo is no tap.
    EXPECT_FALSE(tap.Tap(13.601));
    // After a pause, counting starts again: no tempo from one tap.
    EXPECT_FALSE(tap.Tap(20.0));
    EXPECT_NEAR(*tap.Tap(20.25), 240.0, 1e-9);
    // Far too slow for a tempo: a pause.
    EXPECT_FALSE(tap.Tap(25.0));
}

TEST(LiveTempo, BarClockIsTheRenderToolsPhaseAndStaysContinuousAcrossChanges) {
    BarClock clock(120.0);
    for (double t : {0.0, 0.5, 1.999, 2.0, 3.3, 10800.25}) {
        // Bars at four beats each, written in full to compare with exact equality. Another order
        // of the operations could differ in the last bit.
        const double bars = t * 120.0 / 60.0 / 4.0;
        EXPECT_EQ(clock.Phase(t), bars - std::floor(bars)) << t;
    }
    // The change must keep the phase reached so far: 1 s at 120 BPM is two beats, half a bar.
    // Computing 1 s afresh at 60 BPM would give 0.25 and a visible jump. From here a bar takes 4
    // s, so one second later the phase is 0.75, and 2700 bars after the bar line at 3 s it is 0
    // again.
    clock.SetBpm(60.0, 1.0);  // half a bar in
    EXPECT_DOUBLE_EQ(clock.Phase(1.0), 0.5);
    EXPECT_DOUBLE_EQ(clock.Phase(3.0), 0.0);  // another half bar at 60 BPM takes 2 s
    EXPECT_NEAR(clock.Phase(2.0), 0.75, 1e-12);
    // Hours on: still exact to the bar.
    EXPECT_NEAR(clock.Phase(3.0 + 4.0 * 2700.0), 0.0, 1e-9);
}

// ---- OSC --------------------------------------------------------------------------------------

OscArg F(double v) { return OscArg{'f', v, ""}; }
OscArg S(const std::string& s) { return OscArg{'s', 0.0, s}; }

TEST(LiveOscRequests, AddressesAndArgumentsBecomeEventsOrErrors) {
    const struct {
        std::string address;
        std::vector<OscArg> args;
        std::optional<ControlKind> kind;  // empty: refused
        std::string detail;  // the event's name or text, or a piece of the error
    } cases[] = {
        {"/tidewash/param/Amount", {F(0.3)}, ControlKind::kSetParam, "Amount"},
        {"/tidewash/param/center_x/normalized", {F(0.5)}, ControlKind::kSetParam, "center_x"},
        {"/tidewash/param/Amount", {OscArg{'i', 1, ""}}, ControlKind::kSetParam, "Amount"},
        {"/tidewash/param/Amount/get", {}, ControlKind::kGetParam, "Amount"},
        {"/tidewash/preset/load", {S("look.json")}, ControlKind::kPresetLoad, "look.json"},
        {"/tidewash/record", {OscArg{'i', 1, ""}}, ControlKind::kRecord, ""},
        {"/tidewash/tempo/bpm", {F(128)}, ControlKind::kBpm, ""},
        {"/tidewash/tempo/tap", {}, ControlKind::kTap, ""},
        {"/tidewash/tempo/tap", {F(1)}, ControlKind::kTap, ""},
        {"/tidewash/tempo/get", {}, ControlKind::kTempoGet, ""},
        {"/tidewash/param/Amount", {S("high")}, std::nullopt, "takes one number"},
        {"/tidewash/param/Amount", {}, std::nullopt, "takes one number"},
        {"/tidewash/param/Amount", {F(1), F(2)}, std::nullopt, "takes one number"},
        {"/tidewash/param/Amount", {F(NAN)}, std::nullopt, "finite"},
        {"/tidewash/param/Amount/get", {F(1)}, std::nullopt, "no argument"},
        {"/tidewash/param/", {F(1)}, std::nullopt, "unknown address"},
        {"/tidewash/param/a/b", {F(1)}, std::nullopt, "unknown address"},
        {"/tidewash/preset/load", {F(1)}, std::nullopt, "one string"},
        {"/tidewash/preset/load", {S(std::string(5000, 'x'))}, std::nullopt, "longer than"},
        {"/tidewash/record", {F(0.5)}, std::nullopt, "1 (start) or 0"},
        {"/tidewash/tempo/bpm", {S("fast")}, std::nullopt, "the tempo"},
        {"/tidewash/tempo/tap", {S("x")}, std::nullopt, "nothing or one number"},
        {"/tidewash/nothing", {}, std::nullopt, "unknown address /tidewash/nothing"},
        {"/" + std::string(3000, 'a'), {}, std::nullopt, "address longer than"},
    };
    for (const auto& c : cases) {
        const OscRequest r = ParseOscRequest(c.address, c.args);
        // One address is 3001 characters long, so the failure messages show only the start.
        const std::string what = c.address.substr(0, 60);
        if (!c.kind) {
            EXPECT_FALSE(r.event) << what;
            // For a refused request the detail is a piece of the error text, so the rest of the
            // wording can change without breaking the row.
            EXPECT_NE(r.error.find(c.detail), std::string::npos) << what << ": " << r.error;
            continue;
        }
        ASSERT_TRUE(r.event) << what << ": " << r.error;
        EXPECT_EQ(r.event->kind, *c.kind) << what;
        // Kinds that carry neither a name nor a text leave the detail empty, and only their kind
        // is checked.
        if (!c.detail.empty()) {
            EXPECT_EQ(r.event->kind == ControlKind::kPresetLoad ? r.event->text : r.event->name,
                      c.detail)
                << what;
        }
    }
    // A button let go sends 0: no tap, no error.
    const OscRequest release = ParseOscRequest("/tidewash/tempo/tap", {F(0)});
    // This is a third outcome, neither event nor error, so a caller cannot take a missing event to
    // mean that the request was bad.
    EXPECT_FALSE(release.event);
    EXPECT_TRUE(release.error.empty());
    // The table above checks only kind and name. The "/normalized" ending is passed on as a flag,
    // and the value is scaled later by ResolveOscValue.
    EXPECT_TRUE(ParseOscRequest("/tidewash/param/Amount/normalized", {F(0.5)}).event->normalized);
}

TEST(LiveOscRequests, ValuesResolveAgainstTheTable) {
    const auto table = Table();
    const struct {
        std::string name;
        double value;
        bool normalized;
        std::optional<float> expected;  // empty: refused
    } cases[] = {
        {"Amount", 0.25, false, 0.25f},
        {"amount", 1.0, false, 1.0f},
        {"center_x", -1.0, false, -1.0f},
        {"Center X", 0.75, true, 0.5f},
        {"CENTER_X", 0.0, true, -1.0f},
        {"Scope", 2.0, false, 2.0f},
        {"scope", 0.5, true, 1.0f},
        {"studio_3d", 1.0, false, 1.0f},
        {"Amount", 1.5, false, std::nullopt},
        {"Amount", -0.1, true, std::nullopt},
        {"Amount", INFINITY, false, std::nullopt},
        {"Scope", 1.5, false, std::nullopt},
        {"Studio 3D", 0.5, false, std::nullopt},
        {"Nothing", 0.5, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const OscSetting s = ResolveOscValue(table, c.name, c.value, c.normalized);
        if (!c.expected) {
            EXPECT_FALSE(s.setting) << c.name << " " << c.value;
            EXPECT_FALSE(s.error.empty());
            continue;
        }
        ASSERT_TRUE(s.setting) << c.name << ": " << s.error;
        EXPECT_FLOAT_EQ(s.setting->value, *c.expected) << c.name << " " << c.value;
    }
    // The address is built from the name, not from the display name, whose space is not allowed in
    // an OSC address.
    EXPECT_EQ(ParamAddress(table[1]), "/tidewash/param/Center_X");
}

// ---- Ports, queue, command line ---------------------------------------------------------------

TEST(LiveMidiPorts, AnInputFindsItsDevicesOutputByName) {
    const std::pair<std::string, std::string> same[] = {
        {"testctl:faders", "testctl-01:faders"},
        {"nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0", "nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0"},
        {"a2j:X-Touch [24] (capture): X-Touch MIDI 1", "a2j:X-Touch [24] (playback): X-Touch MIDI 1"},
    };
    for (const auto& p : same) {
        // The key drops what differs between the two directions of one device, such as the "-01"
        // ending or capture against playback. The checks below set the limit: a different client
        // name, or an ending like "-x", still means another device.
        EXPECT_EQ(MidiDeviceKey(p.first), MidiDeviceKey(p.second)) << p.first;
    }
    EXPECT_NE(MidiDeviceKey("pads:out"), MidiDeviceKey("faders:out"));
    EXPECT_NE(MidiDeviceKey("pad-x:out"), MidiDeviceKey("pad:out"));
    EXPECT_TRUE(MidiSelects("all", "anything", 3));
    // A number selects the port with that index, and other text selects by a part of the name in
    // any letter case.
    EXPECT_TRUE(MidiSelects("2", "anything", 2));
    EXPECT_FALSE(MidiSelects("2", "anything", 1));
    EXPECT_TRUE(MidiSelects("kontrol", "nanoKONTROL2 MIDI 1", 0));
    EXPECT_FALSE(MidiSelects("launch", "nanoKONTROL2 MIDI 1", 0));
}

TEST(LiveControlQueue, AFloodKeepsTheNewestAndCountsWhatItDropped) {
    ControlQueue queue(100);
    std::thread producer([&queue] {
        for (int i = 0; i < 10000; ++i) {
            ControlEvent e;
            e.kind = ControlKind::kMidi;
            // A running number, so that the drained events show which ones were kept.
            e.integer = i;
            queue.Push(e);
        }
    });
    // Joining before the drain makes the counts exact. A drain during the flood would make room in
    // the queue, and fewer events would be dropped.
    producer.join();
    const auto events = queue.Drain();
    ASSERT_EQ(events.size(), 100u);
    // Of 10000 events the last 100 remain, 9900 to 9999, still in the order they were pushed.
    EXPECT_EQ(events.front().integer, 9900);
    EXPECT_EQ(events.back().integer, 9999);
    EXPECT_EQ(queue.Dropped(), 9900);
    EXPECT_TRUE(queue.Drain().empty());
}

TEST(LiveControlOptions, ParsedAndRefused) {
    const LiveParseResult ok = ParseLiveArguments({"--midi", "kontrol", "--midi-map", "m.json",
                                                   "--osc", "9000", "--osc-feedback",
                                                   "127.0.0.1:9001", "--link"});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.options.control.midi, "kontrol");
    EXPECT_EQ(ok.options.control.midiMap, "m.json");
    EXPECT_EQ(ok.options.control.oscPort, 9000);
    EXPECT_EQ(ok.options.control.oscFeedback, "127.0.0.1:9001");
    EXPECT_TRUE(ok.options.control.link);
    // With no arguments at all, MIDI listens to all inputs.
    EXPECT_EQ(ParseLiveArguments({}).options.control.midi, "all");
    // Each row pairs a command line with a piece of the error it must give. Port 0 is refused like
    // any number out of range, and a feedback target needs both a host and a port.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--osc", "0"}, "1 to 65535"},
        {{"--osc", "70000"}, "1 to 65535"},
        {{"--osc", "x"}, "1 to 65535"},
        {{"--osc-feedback", "9001"}, "HOST:PORT"},
        {{"--osc-feedback", "host:"}, "HOST:PORT"},
        {{"--midi"}, "needs a value"},
        {{"--link=yes"}, "takes no value"},
        {{"--link", "--link"}, "given twice"},
    };
    for (const auto& c : bad) {
        const LiveParseResult r = ParseLiveArguments(c.first);
        EXPECT_FALSE(r.ok) << c.second;
        EXPECT_NE(r.error.find(c.second), std::string::npos) << r.error;
    }
}

}  // namespace
