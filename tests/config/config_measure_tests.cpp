// The measurement settings in configuration files.
#include "config/config.h"
#include "measure/measure.h"

#include <gtest/gtest.h>

namespace {

// Starts from values unlike the defaults, so a field the reader skips shows up as a leftover 8,
// true or {1, 2, 3}. The ConfigResult is dropped; callers see the values alone.
ConfigValues ReadText(const QByteArray& text)
{
    IniDocument doc;
    doc.parse(text);
    ConfigValues v;
    v.Average = 8;  // what a reader must not keep
    v.SubtractDark = true;
    v.Dark = {1, 2, 3};
    ConfigResult result;
    ReadConfigValues(doc, v, result);
    return v;
}

TEST(ConfigMeasure, FileWithoutTheKeysReadsAsBeforeAndDefaultsWriteNothing)
{
    const ConfigValues v = ReadText("[Strip]\nTop=10\n[Program]\nAutoConnect=0\n");
    EXPECT_EQ(v.Average, 1);
    EXPECT_FALSE(v.SubtractDark);
    EXPECT_FALSE(v.SaveDark);
    EXPECT_TRUE(v.Dark.empty());
    EXPECT_EQ(v.DarkTaken, 0);

    IniDocument doc;
    WriteConfigValues(doc, ConfigValues{});
    EXPECT_FALSE(doc.sectionExists("Measure"));
}

TEST(ConfigMeasure, RoundTripOfAveragingSwitchesAndADarkWithItsDate)
{
    ConfigValues v;
    v.Average = 16;
    v.SubtractDark = true;
    v.SaveDark = true;
    // Two columns of three numbers each: D0 takes the first three and D1 the rest. None has more
    // than four decimals, the precision of the stored text, so the exact comparison below can
    // hold.
    v.Dark = {4.0625, 3.5, 5.25, 4.1, 0.0, 12.75};
    // Milliseconds, but a whole number of seconds: the text form has no fraction, so a remainder
    // would not come back.
    v.DarkTaken = 1765846376000;  // 2025-12-16T00:52:56Z
    IniDocument doc;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("Measure", "DarkTaken", ""), "2025-12-16T00:52:56Z");
    EXPECT_EQ(doc.readString("Measure", "D1", ""), "4.1000,0.0000,12.7500");
    const ConfigValues back = ReadText(doc.serialize());
    EXPECT_EQ(back.Average, 16);
    EXPECT_TRUE(back.SubtractDark);
    EXPECT_TRUE(back.SaveDark);
    EXPECT_EQ(back.Dark, v.Dark);
    EXPECT_EQ(back.DarkTaken, v.DarkTaken);

    // Not asked to save the dark: the keys go, the switches stay.
    v.SaveDark = false;
    // The document still holds Average=16 from the first save. Saving the default has to replace
    // or drop that key, or the next read would give 16 again.
    v.Average = 1;
    WriteConfigValues(doc, v);
    EXPECT_FALSE(doc.valueExists("Measure", "D0"));
    EXPECT_FALSE(doc.valueExists("Measure", "DarkTaken"));
    const ConfigValues again = ReadText(doc.serialize());
    EXPECT_EQ(again.Average, 1);
    EXPECT_TRUE(again.SubtractDark);
    EXPECT_TRUE(again.Dark.empty());
}

TEST(ConfigMeasure, BadValuesReadAsTheDefaults)
{
    EXPECT_EQ(ReadText("[Measure]\nAverage=3\n").Average, 1);
    EXPECT_EQ(ReadText("[Measure]\nAverage=64\n").Average, 64);
    // A dark with a column missing or a value that is no number is no dark.
    EXPECT_TRUE(ReadText("[Measure]\nDarkColumns=2\nD0=1,2,3\n").Dark.empty());
    EXPECT_TRUE(ReadText("[Measure]\nDarkColumns=1\nD0=1,x,3\n").Dark.empty());
    EXPECT_TRUE(ReadText("[Measure]\nDarkColumns=1\nD0=1,2\n").Dark.empty());
    // The complete counterpart: one column with its three numbers is taken, so the refusals above
    // come from the damage and not from the form of the section.
    EXPECT_EQ(ReadText("[Measure]\nDarkColumns=1\nD0=1,2,3\n").Dark, (std::vector<double>{1, 2, 3}));
}

TEST(ConfigMeasure, SharedStateCarriesTheSettings)
{
    // The measurement state is shared by the whole test program, so the test resets it before it
    // starts and again when it is done.
    valmo::ResetMeasure();
    valmo::SetAverage(4);
    valmo::Measure().subtractDark = true;
    valmo::Measure().dark = {7, 8, 9};
    ConfigValues v = CurrentConfigValues();
    EXPECT_EQ(v.Average, 4);
    EXPECT_TRUE(v.SubtractDark);
    EXPECT_EQ(v.Dark, (std::vector<double>{7, 8, 9}));

    // A file without a dark keeps the one in memory.
    v.Average = 32;
    v.SubtractDark = false;
    v.Dark.clear();
    ApplyConfigValues(v);
    EXPECT_EQ(valmo::Measure().average, 32);
    EXPECT_FALSE(valmo::Measure().subtractDark);
    EXPECT_EQ(valmo::Measure().dark, (std::vector<double>{7, 8, 9}));
    valmo::ResetMeasure();
}

}  // namespace
