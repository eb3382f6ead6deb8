// tidewash-render's parameter resolution (render/parameter_table) against a hand-written table
// shaped like the plugin's: names, display names, option labels and indices, refusals, and the
// --list text.
// Nothing here needs GL or the plugin.
#include "render/parameter_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace render;

// A table shaped like the plugin's (names with '_', display names with blanks, options with
// labels), plus one of each other kind the resolution treats differently.
std::vector<ParamDescriptor> Table() {
    std::vector<ParamDescriptor> t;
    auto range = [&t](const char* name, const char* shown, float def, float lo, float hi) {
        ParamDescriptor p;
        p.index = static_cast<FFUInt32>(t.size());
        p.name = name;
        p.displayName = shown;
        p.defaultValue = def;
        p.minimum = lo;
        p.maximum = hi;
        t.push_back(p);
        return &t.back();
    };
    auto option = [&t](const char* name, const char* shown, std::vector<std::string> labels,
                       std::vector<float> values) {
        ParamDescriptor p;
        p.index = static_cast<FFUInt32>(t.size());
        p.name = name;
        p.displayName = shown;
        p.type = ffgl::kParamOption;
        p.maximum = static_cast<float>(labels.size() - 1);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            p.labels.push_back({labels[i], values[i]});
        }
        t.push_back(p);
    };
    range("Amount", "Amount", 0.5f, 0.0f, 1.0f);                      // 0
    range("Motion_Decay", "Motion Decay", 0.92f, 0.0f, 0.99f);        // 1
    option("Motion_Mode", "Motion Mode", {"No Motion", "Motion"}, {0, 1});  // 2
    range("Motion", "Motion", 1.0f, 0.0f, 1.0f);                      // 3
    option("Material", "Material", {"None", "Auto", "Sparks", "2"}, {0, 1, 2, 3});  // 4
    // Values other than the index: the host must send the label's value.
    option("Blend", "Blend Mode", {"Add", "Screen"}, {0.25f, 0.75f});  // 5
    range("Inertia", "Inertia", 1.0f, 0.0f, 2.0f);                    // 6
    ParamDescriptor* flag = range("Freeze", "Freeze", 0.0f, 0.0f, 1.0f);  // 7
    flag->type = ffgl::kParamBoolean;
    ParamDescriptor* count = range("Copies", "Copies", 2.0f, 1.0f, 8.0f);  // 8
    count->type = ffgl::kParamInteger;
    ParamDescriptor* text = range("Caption", "Caption", 0.0f, 0.0f, 1.0f);  // 9
    text->type = ffgl::kParamText;
    text->defaultText = "hello";
    // A display name that is another parameter's name, and a loose clash.
    range("Gain_A", "Level", 0.5f, 0.0f, 1.0f);   // 10
    range("Level", "Gain B", 0.5f, 0.0f, 1.0f);   // 11
    range("Edge_Soft", "Soft", 0.5f, 0.0f, 1.0f);  // 12
    range("edge soft", "Softer", 0.5f, 0.0f, 1.0f);  // 13
    return t;
}

TEST(RenderParameters, ResolvesNamesDisplayNamesLabelsAndIndices) {
    struct Case {
        std::string assignment;
        FFUInt32 index;
        float value;
    };
    const Case cases[] = {
        {"Amount=0.25", 0, 0.25f},
        {" Amount = 1 ", 0, 1.0f},              // blanks around name and value
        {"Motion_Decay=0.99", 1, 0.99f},        // the maximum, compared as float
        {"Motion Decay=0", 1, 0.0f},            // by display name
        {"motion decay=0.5", 1, 0.5f},          // ignoring case
        {"MOTION_decay=0.5", 1, 0.5f},          // '_' and ' ' alike
        {"Motion Mode=Motion", 2, 1.0f},        // option by label
        {"Motion_Mode=motion", 2, 1.0f},        // label ignoring case
        {"Motion Mode=0", 2, 0.0f},             // option by index
        {"Motion=0.3", 3, 0.3f},                // "Motion" is not "Motion Mode"
        {"Material=Sparks", 4, 2.0f},
        {"Material=2", 4, 3.0f},                // a label spelled as a number wins over index 2
        {"Material=1", 4, 1.0f},
        {"Blend Mode=Screen", 5, 0.75f},        // the label's value, not its index
        {"Blend=1", 5, 0.75f},                  // index 1 sends label 1's value
        {"Inertia=2", 6, 2.0f},                 // ranges other than 0..1 in their own units
        {"Freeze=on", 7, 1.0f},
        {"Freeze=FALSE", 7, 0.0f},
        {"Copies=8", 8, 8.0f},
        {"Level=0.1", 11, 0.1f},                // an exact name beats another's display name
        {"Gain A=0.2", 10, 0.2f},
    };
    const auto table = Table();
    for (const Case& c : cases) {
        const ResolveResult r = ResolveSetting(table, c.assignment);
        ASSERT_TRUE(r.setting.has_value()) << c.assignment << ": " << r.error;
        EXPECT_EQ(r.setting->index, c.index) << c.assignment;
        EXPECT_FLOAT_EQ(r.setting->value, c.value) << c.assignment;
        EXPECT_FALSE(r.setting->isText) << c.assignment;
    }

    const ResolveResult text = ResolveSetting(table, "Caption=Good night = sleep");
    ASSERT_TRUE(text.setting.has_value()) << text.error;
    EXPECT_TRUE(text.setting->isText);
    EXPECT_EQ(text.setting->text, "Good night = sleep") << "only the first '=' splits";
}

TEST(RenderParameters, LabelAndIndexSelectTheSameValueForEveryLabel) {
    const auto table = Table();
    for (const ParamDescriptor& p : table) {
        for (std::size_t i = 0; i < p.labels.size(); ++i) {
            const std::string byLabel = p.name + "=" + p.labels[i].label;
            const ResolveResult a = ResolveSetting(table, byLabel);
            ASSERT_TRUE(a.setting.has_value()) << byLabel << ": " << a.error;
            EXPECT_EQ(a.setting->value, p.labels[i].value) << byLabel;
            // A label that reads as a number shadows that index ("Material=2" is the label
            // "2"), so such indices are checked in the table above instead.
            const bool shadowed = std::any_of(
                p.labels.begin(), p.labels.end(),
                [i](const ParamLabel& l) { return l.label == std::to_string(i); });
            if (shadowed) {
                continue;
            }
            const std::string byIndex = p.displayName + "=" + std::to_string(i);
            const ResolveResult b = ResolveSetting(table, byIndex);
            ASSERT_TRUE(b.setting.has_value()) << byIndex << ": " << b.error;
            EXPECT_EQ(b.setting->index, a.setting->index) << byIndex;
            EXPECT_EQ(b.setting->value, a.setting->value) << byIndex;
        }
    }
}

TEST(RenderParameters, RefusesUnknownNamesAndBadValuesSayingWhatFits) {
    struct Case {
        std::string assignment;
        std::string message;
    };
    const Case cases[] = {
        {"Amout=1", "unknown parameter 'Amout'"},
        {"Motion Mod=1", "unknown parameter"},
        {"=1", "names no parameter"},
        {"Amount", "not NAME=VALUE"},
        {"Amount=", "bad value '' for Amount"},
        {"Amount=lots", "expected a number from 0 to 1"},
        {"Amount=0.5x", "bad value"},
        {"Amount=nan", "bad value"},
        {"Amount=1.01", "out of range"},
        {"Amount=-0.01", "out of range"},
        {"Inertia=2.5", "from 0 to 2"},
        {"Motion_Decay=1", "out of range"},
        {"Material=Glitter", "expected one of None, Auto, Sparks, 2, or an index from 0 to 3"},
        {"Material=4", "bad value '4'"},
        {"Material=-1", "bad value"},
        {"Material=1.5", "bad value"},
        {"Freeze=maybe", "on/off"},
        {"Copies=2.5", "a whole number from 1 to 8"},
        {"Copies=9", "out of range"},
        {"edge_soft=0.5", "ambiguous"},  // loose match of two parameters
    };
    const auto table = Table();
    for (const Case& c : cases) {
        const ResolveResult r = ResolveSetting(table, c.assignment);
        EXPECT_FALSE(r.setting.has_value()) << c.assignment;
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << c.assignment << "\n  error: " << r.error << "\n  expected: " << c.message;
    }
}

TEST(RenderParameters, ListShowsOneAlignedLinePerParameterWithLabels) {
    const auto table = Table();
    const std::string text = FormatParameterList(table);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    ASSERT_EQ(lines.size(), table.size() + 1) << text;
    EXPECT_EQ(lines[0].find("#"), 1u) << "the index column is right-aligned";
    const std::size_t nameColumn = lines[0].find("name");
    const std::size_t typeColumn = lines[0].find("type");
    for (const ParamDescriptor& p : table) {
        const std::string& line = lines[p.index + 1];
        EXPECT_EQ(line.find(p.name), nameColumn) << line;
        EXPECT_NE(line.find(p.displayName, nameColumn + p.name.size()), std::string::npos)
            << line;
        EXPECT_EQ(line.find(TypeName(p.type)), typeColumn) << line;
    }
    EXPECT_NE(lines[3].find("No Motion (0)"), std::string::npos) << "option default by label";
    EXPECT_NE(lines[3].find("0 No Motion, 1 Motion"), std::string::npos) << lines[3];
    EXPECT_NE(lines[2].find("0..0.99"), std::string::npos) << lines[2];
    EXPECT_NE(lines[10].find("\"hello\""), std::string::npos) << "text default: " << lines[10];
}

}  // namespace
