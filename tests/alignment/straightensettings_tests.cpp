/*
 * Checks how the straightening settings travel between memory, the text values of an INI document
 * and the program's shared state. ReadFrom and WriteTo join the key-and-value functions to
 * IniDocument, so the file tests run on real configuration text. Covered are a round trip, a file
 * lacking the keys, values that are turned down, and the shared state set and read back. That last
 * test works on globals and resets them before and after.
 */
#include "alignment/rowshift.h"
#include "alignment/straightensettings.h"
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>

using namespace valmo;

namespace {

// The keys' values as the configuration reader hands them over.
StraightenSettingsRead ReadFrom(const IniDocument& doc)
{
    return StraightenSettingsFromKeys([&doc](std::string_view key) -> std::optional<std::string> {
        const QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        // A missing key has to come back as nullopt: readString would give its empty default,
        // which the reader could not tell from a key that is present but empty.
        if (!doc.valueExists(StraightenSection, k))
            return std::nullopt;
        return doc.readString(StraightenSection, k, QString()).toStdString();
    });
}

void WriteTo(IniDocument& doc, const StraightenSettings& s)
{
    for (const auto& [key, value] : StraightenSettingsToKeys(s))
        doc.writeString(StraightenSection, QString::fromStdString(key), QString::fromStdString(value));
}

const char ExistingFile[] =
    "[Strip]\nTop=237\nLeft=220\nWidth=1070\nHeight=50\nLow_nm=400\nHigh_nm=850\nType=0\n"
    "DetectNoise=0\nFlip=0\nVisible=1\n[Program]\nAutoConnect=0\nVerticalZoom=1000\n";

}  // namespace

// Written into a configuration file beside the strip's keys and read back.
TEST(StraightenSettings, RoundTripThroughAFile)
{
    IniDocument doc;
    doc.parse(ExistingFile);
    StraightenSettings s;
    s.straighten = true;
    // Stored as whole numbers, thousandths of a degree and millionths of curvature: -1.234 becomes
    // -1234, and 0.5 / 24.5^2 = 0.00083299 becomes 833. The value read back is therefore compared
    // with 833e-6, not with the curvature set here.
    s.shape = TLineShape{-1.234, CurvatureForSmile(0.5, 50)};
    WriteTo(doc, s);

    const QByteArray text = doc.serialize();
    EXPECT_TRUE(text.contains("Visible=1\nStraighten=1\nLineTilt=-1234\nLineCurvature=833\n[Program]"))
        << text.toStdString();

    IniDocument again;
    again.parse(text);
    const StraightenSettingsRead read = ReadFrom(again);
    EXPECT_FALSE(read.shapeRejected);
    EXPECT_TRUE(read.settings.straighten);
    EXPECT_DOUBLE_EQ(read.settings.shape.TiltDegrees, -1.234);
    EXPECT_DOUBLE_EQ(read.settings.shape.Curvature, 833e-6);
    // What was read writes the same text again.
    IniDocument third;
    third.parse(ExistingFile);
    WriteTo(third, read.settings);
    EXPECT_EQ(third.serialize(), text);
    // The strip's own keys are untouched.
    EXPECT_EQ(again.readInteger("Strip", "Height", 0), 50);

    s.straighten = false;
    // Straighten=1 is already in this document, so turning it off must overwrite the key; leaving
    // out a default value would keep it on.
    WriteTo(again, s);
    EXPECT_FALSE(ReadFrom(again).settings.straighten);
}

// A file from before the keys: straightening off, the rows as they are.
TEST(StraightenSettings, FileWithoutThemReadsAsBefore)
{
    IniDocument doc;
    doc.parse(ExistingFile);
    const StraightenSettingsRead read = ReadFrom(doc);
    EXPECT_FALSE(read.shapeRejected);
    EXPECT_TRUE(IsDefault(read.settings));
    EXPECT_FALSE(read.settings.straighten);
    EXPECT_TRUE(PlanRowShifts(read.settings.shape, 50).IsIdentity());
    EXPECT_TRUE(IsDefault(ReadFrom(IniDocument{}).settings));
}

TEST(StraightenSettings, ValuesTheProgramCannotUse)
{
    struct Case {
        const char* text;
        bool straighten;
        bool rejected;
    };
    // One bad number rejects the whole shape: abc for the tilt also drops the valid curvature of
    // 100, and straightening is off despite Straighten=1. For -13400 the bow is 0.0134 * 24.5^2 =
    // 8.04 columns.
    const Case cases[] = {
        {"[Strip]\nStraighten=true\n", false, false},  // booleans are "1" or not
        {"[Strip]\nStraighten=\n", false, false},
        {"[Strip]\nStraighten=10\nLineTilt=500\n", true, false},
        {"[Strip]\nStraighten=1\nLineTilt=1.5\n", false, true},  // not a whole number
        {"[Strip]\nStraighten=1\nLineTilt=abc\nLineCurvature=100\n", false, true},
        {"[Strip]\nStraighten=1\nLineTilt=10001\n", false, true},  // beyond 10 degrees
        {"[Strip]\nStraighten=1\nLineCurvature=-13400\n", false, true},  // 8.04 columns at 50 rows
        {"[Strip]\nStraighten=1\nLineCurvature=99999999999\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniDocument doc;
        doc.parse(c.text);
        const StraightenSettingsRead read = ReadFrom(doc);
        EXPECT_EQ(read.settings.straighten, c.straighten);
        EXPECT_EQ(read.shapeRejected, c.rejected);
        // The default shape is demanded for rejected cases alone, since LineTilt=500 is accepted
        // as half a degree.
        if (c.rejected) {
            EXPECT_EQ(read.settings.shape, TLineShape{});
        }
    }
}

TEST(StraightenSettings, ProgramStateBothWays)
{
    ResetSharedState();
    EXPECT_TRUE(IsDefault(CurrentStraightenSettings()));
    ApplyStraightenSettings(StraightenSettings{true, TLineShape{0.75, 0.0004}});
    EXPECT_TRUE(StraightenLines);
    EXPECT_EQ(LineShape, (TLineShape{0.75, 0.0004}));
    EXPECT_EQ(CurrentStraightenSettings(), (StraightenSettings{true, TLineShape{0.75, 0.0004}}));
    ResetSharedState();
    EXPECT_FALSE(StraightenLines);
    EXPECT_EQ(LineShape, TLineShape{});
}
