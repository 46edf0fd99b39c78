// The two texts a response lives in: the reference spectrum file a lamp's
// published spectrum comes from, and the configuration keys the response is
// kept under.
#include "light/referencefile.h"
#include "light/responsekeys.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <string>

namespace {

using namespace valmo::light;

// Feeds small texts and files to the reference spectrum parser, and a generated response to the
// key writer and reader, and holds what comes back against literal values. The parser tests run
// tables of cases: accepted texts with their expected points, refused ones with a piece of the
// expected message. The key tests all start from SampleResponse; the damage test writes it once
// and spoils one key per case, so a refusal can only come from that key.
TEST(ReferenceFile, ReadsTheUsualShapesOfTwoColumnText)
{
    // The points stand in rising wavelength whatever the order of the text, so the descending case
    // expects 400 first although its text begins with 420.
    struct Case {
        const char* name;
        std::string text;
        std::vector<ReferencePoint> points;
    };
    const Case cases[] = {
        {"commas, header and comments", "# Halogen lamp, 3200 K\nnm,power\n400,0.50\n410,0.55 # measured\n",
         {{400, 0.50}, {410, 0.55}}},
        {"semicolons and CRLF", "400;0.5\r\n410;0.55\r\n", {{400, 0.5}, {410, 0.55}}},
        {"tabs and blank lines", "\n400\t1e-1\n\n  410\t 2 \n", {{400, 0.1}, {410, 2}}},
        {"spaces", "400.5   0.5\n410 0.55\n", {{400.5, 0.5}, {410, 0.55}}},
        {"byte order mark, no final line end", "\xEF\xBB\xBFwavelength;relative power\n400;1\n405;0", {{400, 1}, {405, 0}}},
        {"descending order", "420,3\n410,2\n400,1\n", {{400, 1}, {410, 2}, {420, 3}}},
        {"a trailing separator", "400,1,\n410,2,\n", {{400, 1}, {410, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReferenceSpectrum r = ParseReferenceSpectrum(c.text);
        ASSERT_TRUE(r.ok()) << r.error;
        // The count must stop the test here, because the loop below indexes r.points by the
        // expected size.
        ASSERT_EQ(r.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(r.points[i].nm, c.points[i].nm);
            EXPECT_DOUBLE_EQ(r.points[i].power, c.points[i].power);
        }
    }
}

// Each refusal has to name its cause, so the message is searched for a fragment; cases that pin
// only the line number leave the wording free.
TEST(ReferenceFile, RefusesGarbageWithTheLineAndTheReason)
{
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"400,0.5\n410,abc\n", "line 2: \"410,abc\" is not a wavelength and a power"},
        {"400;0,5\n410;0,6\n", "line 1: \"400;0,5\" is not a wavelength and a power (a decimal comma? use a point)"},
        {"400,0,5\n", "(a decimal comma? use a point)"},
        {"400,0.5,0.7\n", "line 1"},
        {"400,0.5\nnm,power\n", "line 2"},  // column names only before the data
        {"400,0.5\n400,0.6\n", "line 2: the wavelength 400 nm is given twice"},
        {"400,0.5\n410,-0.1\n", "line 2: the power -0.1 is negative"},
        {"50,0.5\n410,0.1\n", "line 1: the wavelength 50 nm lies outside 100..3000 nm"},
        {"400,nan\n410,1\n", "line 1"},
        {"400,1e999\n410,1\n", "line 1"},
        {"400,1\n", "fewer than two"},
        {"# nothing\n\n", "fewer than two"},
        {"400,0\n410,0\n", "every power in the file is 0"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line 2: the file is not text"},
        {std::string("400,1\n410,\0\n", 12), "line 2: the file is not text"},
        {"---\n400,1\n", "line 1"},
    };
    for (const Case& c : cases) {
        const ReferenceSpectrum r = ParseReferenceSpectrum(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        // A refused text must not hand over the points read before the bad line, such as 400,0.5
        // in the first case.
        EXPECT_TRUE(r.points.empty());
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
    const std::string huge(ReferenceMaxBytes + 1, '1');
    EXPECT_FALSE(ParseReferenceSpectrum(huge).ok());
}

TEST(ReferenceFile, FromAFileAndReadBetweenItsPoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("lamp.csv");
    {
        // The inner scope matters: QFile flushes and closes in its destructor, so the text is on
        // disk before the reader opens it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nm,power\n400,1\n500,3\n");
    }
    const ReferenceSpectrum r = ReadReferenceSpectrumFile(name);
    ASSERT_TRUE(r.ok()) << r.error;
    // Linear between neighbours: 1 + (450 - 400) / (500 - 400) * (3 - 1) = 2. Both end points
    // still count as inside; beyond them the answer is NaN, not an extrapolated power.
    EXPECT_DOUBLE_EQ(ReferencePowerAt(r.points, 450.0), 2.0);
    EXPECT_DOUBLE_EQ(ReferencePowerAt(r.points, 400.0), 1.0);
    EXPECT_DOUBLE_EQ(ReferencePowerAt(r.points, 500.0), 3.0);
    EXPECT_TRUE(std::isnan(ReferencePowerAt(r.points, 399.9)));
    EXPECT_TRUE(std::isnan(ReferencePowerAt(r.points, 500.1)));

    const ReferenceSpectrum missing = ReadReferenceSpectrumFile(dir.filePath("none.csv"));
    EXPECT_FALSE(missing.ok());
    // rfind with position 0 matches only at the start, so the message must open with the bare file
    // name, without its directory.
    EXPECT_EQ(missing.error.rfind("none.csv: ", 0), 0u) << missing.error;
    {
        QFile f(dir.filePath("bad.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("400,x\n");
    }
    const ReferenceSpectrum bad = ReadReferenceSpectrumFile(dir.filePath("bad.csv"));
    EXPECT_EQ(bad.error.rfind("bad.csv: line 1", 0), 0u) << bad.error;
}

// A bell-shaped response over 1070 columns with its peak of 1 at column 500. The key tests rely on
// its details, so changing a number here changes what they must expect.
StoredResponse SampleResponse()
{
    StoredResponse r;
    for (int k = 0; k < 1070; ++k) {
        const double v = std::exp(-0.5 * ((k - 500.0) / 180.0) * ((k - 500.0) / 180.0));
        r.value.push_back(v);
        // The bell falls below 0.05 about 440.6 columns from its centre, so columns 0..59 and
        // 941..1069 are unusable. Column 700 is knocked out by hand to give a lone gap between
        // usable ones.
        r.usable.push_back(v >= 0.05 && k != 700);
    }
    // The line break and the trailing blank are there for the writer to clean up, as a key's value
    // has to stay on one line.
    r.lamp = "halogen\nlamp 3200 K ";
    r.kelvin = 3200.5;
    r.takenMs = 1714560123456;
    r.firstNm = 400.0;
    // The last of 1070 columns in steps of 450/1070 nm: 400 + 1069 * 450 / 1070.
    r.lastNm = 849.57943925;
    return r;
}

TEST(ResponseKeys, RoundTripThroughTheKeys)
{
    const StoredResponse in = SampleResponse();
    const KeyValues keys = ResponseKeyValues(in);
    // Seven descriptive keys come first, then one R key per column, which is why R0 is found at
    // index 7.
    ASSERT_EQ(keys.size(), 7u + 1070u);
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>("Columns", "1070")));
    EXPECT_EQ(keys[1].second, "halogen lamp 3200 K");  // one line, trimmed
    EXPECT_EQ(keys[3].second, "2024-05-01T10:42:03.456Z");
    const std::string unusable = keys[6].second;
    EXPECT_EQ(keys[6].first, "Unusable");
    // A single column is written as a plain number between commas, a run as first-last.
    EXPECT_NE(unusable.find(",700,"), std::string::npos) << unusable;
    EXPECT_EQ(unusable.rfind("0-", 0), 0u) << unusable;
    EXPECT_EQ(keys[7].first, "R0");
    EXPECT_EQ(keys.back().first, "R1069");

    const ResponseReadResult back = ReadResponseKeyValues(keys);
    ASSERT_TRUE(back.response) << back.error;
    const StoredResponse& out = *back.response;
    EXPECT_EQ(out.lamp, "halogen lamp 3200 K");
    EXPECT_EQ(out.kelvin, in.kelvin);
    EXPECT_EQ(out.takenMs, in.takenMs);
    EXPECT_EQ(out.firstNm, in.firstNm);
    EXPECT_EQ(out.lastNm, in.lastNm);
    EXPECT_EQ(out.usable, in.usable);
    ASSERT_EQ(out.value.size(), in.value.size());
    // The values pass through rounded text, so they may differ by half a unit in the sixth
    // decimal; the wavelengths and the temperature above must return exactly.
    for (std::size_t k = 0; k < in.value.size(); ++k)
        EXPECT_NEAR(out.value[k], in.value[k], 5e-7);
    // Written again, the keys are the same text.
    EXPECT_EQ(ResponseKeyValues(out).back(), keys.back());
}

TEST(ResponseKeys, AFileWithoutThemHasNoResponse)
{
    const ResponseReadResult none = ReadResponseKeyValues(KeyValues{{"Other", "1"}});
    EXPECT_FALSE(none.response);
    // An empty error separates a configuration that never held a response from a damaged one,
    // which gives a reason.
    EXPECT_TRUE(none.error.empty());
    // Keys are found whatever their case, as the configuration reader does.
    KeyValues lower = ResponseKeyValues(SampleResponse());
    for (auto& kv : lower)
        for (char& c : kv.first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ReadResponseKeyValues(lower).response);
}

TEST(ResponseKeys, ADamagedSectionIsRefusedWithItsReason)
{
    const KeyValues good = ResponseKeyValues(SampleResponse());
    struct Case {
        std::string key;
        std::string value;  // "<drop>": the key is removed
        const char* reason;
    };
    // Column 5 is unusable in the sample, yet its value must still be present, finite and not
    // negative. Column 500 is the usable peak, so 0 is refused there. 0-1070 reaches one past the
    // last index, 1069, while 0-1069 is well formed but leaves nothing usable. LastNm 400 equals
    // FirstNm, so the strip would have no width.
    const Case cases[] = {
        {"Columns", "abc", "Columns"},
        {"Columns", "1", "Columns"},
        {"Columns", "999999", "Columns"},
        {"R5", "<drop>", "R5"},
        {"R5", "nan", "R5"},
        {"R5", "-0.5", "R5"},
        {"R500", "0", "R500"},  // a usable column without response
        {"FirstNm", "<drop>", "FirstNm, LastNm"},
        {"LastNm", "400", "FirstNm, LastNm"},
        {"Unusable", "5-3", "Unusable"},
        {"Unusable", "0-1070", "Unusable"},
        {"Unusable", "7,5", "Unusable"},
        {"Unusable", "5,", "Unusable"},
        {"Unusable", "0-1069", "no usable column"},
        {"Taken", "yesterday", "Taken"},
        {"Temperature", "-3", "Temperature"},
    };
    for (const Case& c : cases) {
        KeyValues keys;
        // Copies the good keys in their order, replacing or leaving out just the one the case
        // names.
        for (const auto& kv : good) {
            if (kv.first != c.key)
                keys.push_back(kv);
            else if (c.value != "<drop>")
                keys.emplace_back(kv.first, c.value);
        }
        const ResponseReadResult r = ReadResponseKeyValues(keys);
        EXPECT_FALSE(r.response) << c.key << "=" << c.value;
        // Both parentheses belong to the search, so the reason must match in full: R5 would not
        // pass for R500.
        EXPECT_NE(r.error.find(std::string("damaged (") + c.reason + ")"), std::string::npos)
            << c.key << "=" << c.value << ": " << r.error;
    }
}

}  // namespace
