// The INI document: what it keeps, names, values and line ends.
#include "config_test_support.h"

// ---------------------------------------------------------------------------
// INI document

TEST(IniDocument, KeepsWhatItDoesNotWrite)
{
    // The bytes after A= are not valid UTF-8 and still have to come out unchanged. The space after
    // \xfe ends the hex escape; without it the b of "binary" would be read as another hex digit.
    const QByteArray text = "; a comment\n"
                            "garbage without equals\n"
                            "[Strip]\n"
                            "Top = 300\n"
                            "Unknown=x\n"
                            "\n"
                            "[Other]\n"
                            "A=\x01\xff\xfe binary\n"
                            "[Camera]\n"
                            "Name=0 Cam\n";
    IniDocument doc = Parse(text);
    EXPECT_EQ(doc.serialize(), text);
    doc.writeInteger("Strip", "Top", 310);
    doc.writeInteger("Strip", "Left", 20);
    doc.writeString("New", "K", "v");
    // A changed line is rewritten as a whole, so the spaces in "Top = 300" go. A new key follows
    // the last entry of its section, ahead of the blank line, and a new section is set off by a
    // blank line.
    EXPECT_EQ(doc.serialize(), "; a comment\n"
                               "garbage without equals\n"
                               "[Strip]\n"
                               "Top=310\n"
                               "Unknown=x\n"
                               "Left=20\n"
                               "\n"
                               "[Other]\n"
                               "A=\x01\xff\xfe binary\n"
                               "[Camera]\n"
                               "Name=0 Cam\n"
                               "\n"
                               "[New]\n"
                               "K=v\n");
}

TEST(IniDocument, NamesIgnoreCaseAndFirstOccurrenceWins)
{
    IniDocument doc = Parse("[sTrIp]\ntOP=1\nTop=2\n[STRIP]\nTop=3\n");
    EXPECT_TRUE(doc.sectionExists("Strip"));
    EXPECT_EQ(doc.readInteger("Strip", "Top", 0), 1);
    EXPECT_EQ(doc.sections(), QStringList({"sTrIp"}));
    // The keys come from the first [sTrIp] block alone, with a repeated key listed twice; the one
    // in [STRIP] is not seen.
    EXPECT_EQ(doc.keys("strip"), QStringList({"tOP", "Top"}));
    // A write changes the entry that a read would find, the first one, and leaves the duplicates.
    // Erasing below removes both blocks, or the second would come to light as the section.
    doc.writeInteger("STRIP", "TOP", 9);
    EXPECT_EQ(doc.serialize(), "[sTrIp]\ntOP=9\nTop=2\n[STRIP]\nTop=3\n");
    doc.eraseSection("strip");
    EXPECT_FALSE(doc.sectionExists("Strip"));
    EXPECT_EQ(doc.serialize(), "");
}

TEST(IniDocument, ValuesAreTakenAsTheyAre)
{
    // Spaces around name and value are dropped, quotes stay part of the value, and the line is
    // split at its first equals sign.
    IniDocument doc = Parse("[S]\nquoted=\"a b\"\nspaces =  x y  \neq=a=b\nempty=\n");
    EXPECT_EQ(doc.readString("S", "quoted", "-"), "\"a b\"");
    EXPECT_EQ(doc.readString("S", "spaces", "-"), "x y");
    EXPECT_EQ(doc.readString("S", "eq", "-"), "a=b");
    EXPECT_EQ(doc.readString("S", "empty", "-"), "");
    EXPECT_EQ(doc.readString("S", "missing", "-"), "-");
    EXPECT_EQ(doc.readString("T", "quoted", "-"), "-");
    // A line break cannot get into the file as a new line.
    doc.writeString("S", "Name", "two\nlines\r[Evil]\nTop=1");
    EXPECT_EQ(doc.readString("S", "Name", ""), "two lines [Evil] Top=1");
    // Parsed again from the text, since the harm of a line break would only show on the next read.
    EXPECT_FALSE(Parse(doc.serialize()).sectionExists("Evil"));
}

TEST(IniDocument, IntegerAndBooleanRules)
{
    struct Case {
        const char* value;  // nullptr: key missing
        std::int32_t integer;
        bool boolean;  // default true
    };
    // An integer must fill the whole trimmed value and fit 32 bits, or the default 55 is returned:
    // 99999999999 is not cut to the limit. One sign is allowed, so "+5" is 5 and "+-5" is not a
    // number. A boolean goes by the first character: "1abc" and "1.5" are true, "true" and
    // "2147483647" are false, and an empty or missing value gives the default.
    const Case cases[] = {
        {"12", 12, true},    {" -7 ", -7, false},        {"abc", 55, false},   {"", 55, true},
        {"1.5", 55, true},   {"99999999999", 55, false}, {"0x10", 55, false},  {"1", 1, true},
        {"true", 55, false}, {"1abc", 55, true},         {nullptr, 55, true},  {"2147483647", 2147483647, false},
        {"+-5", 55, false},  {"+5", 5, false},           {"++5", 55, false},
    };
    for (const auto& c : cases) {
        const IniDocument doc = Parse(c.value ? QByteArray("[S]\nK=") + c.value + "\n" : QByteArray("[S]\n"));
        EXPECT_EQ(doc.readInteger("S", "K", 55), c.integer) << (c.value ? c.value : "missing");
        EXPECT_EQ(doc.readBool("S", "K", true), c.boolean) << (c.value ? c.value : "missing");
    }
    // Beyond what readInteger accepts; wavelengths in millionths need this wider read.
    EXPECT_EQ(Parse("[S]\nK=5000000000\n").readInt64("S", "K", 0), 5000000000LL);
}

TEST(IniDocument, CrLfAndMissingLastLineEnd)
{
    IniDocument doc = Parse("[S]\r\nA=1\r\nB=2");
    EXPECT_EQ(doc.readInteger("S", "A", 0), 1);
    EXPECT_EQ(doc.readInteger("S", "B", 0), 2);
    // Line ends are written as a plain line feed whatever the file used, and the last line gets
    // the one it lacked.
    EXPECT_EQ(doc.serialize(), "[S]\nA=1\nB=2\n");
}
