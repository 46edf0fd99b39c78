// The main window's measurement items: the ratio views beside relative mode,
// averaging, dark and the reference commands feeding the ratios.
#include "main/hlavneOkno.h"
#include "measure/measure.h"
#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a 64-column strip with zeroed columns and a window built on top of it. The arrays
// hold 65 entries, one more than StripWidth, so index 64 exists but lies past the strip.
class MeasureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        ResetGraphViewState();
        valmo::ResetMeasure();
        // This flag is static and outlives the window, which is why TearDown has to switch it back
        // on.
        Thlokno::CreateToolWindowsOnShow = false;
        StripWidth = 64;
        const std::size_t size = 65;
        SpectrumColumns.assign(size, TSpectrumColumn{});
        RelativeColumns.assign(size, TSpectrumColumn{});
        ReferenceWave.assign(size, 0.0);
        for (auto& line : HistoryLines)
            line.assign(size, TSpectrumColumn{});
        w = std::make_unique<Thlokno>();
    }
    void TearDown() override
    {
        // The window is destroyed before the globals are reset, so it never sees them change
        // underneath it.
        w.reset();
        Thlokno::CreateToolWindowsOnShow = true;
        valmo::ResetMeasure();
        ResetSharedState();
    }
    QAction* action(const char* name) const
    {
        auto* a = w->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Touches only the first StripWidth columns and the four values named here; the other curves
    // of a column keep what they had.
    void setChannels(double b, double g, double r)
    {
        for (int k = 0; k < StripWidth; ++k) {
            auto& c = SpectrumColumns[static_cast<std::size_t>(k)];
            c[Blue] = b;
            c[Green] = g;
            c[Red] = r;
            c[Max] = std::max({b, g, r});
        }
    }
    std::unique_ptr<Thlokno> w;
};

TEST_F(MeasureWindowTest, RatioViewsSitBesideRelativeModeAndExcludeEachOther)
{
    auto* menu = w->findChild<QMenu*>(QStringLiteral("measurementmn"));
    ASSERT_NE(menu, nullptr);
    const auto items = menu->actions();
    const auto relative = items.indexOf(action("relativemn"));
    EXPECT_EQ(items.indexOf(action("transmittancemn")), relative + 1);
    EXPECT_EQ(items.indexOf(action("absorbancemn")), relative + 2);
    EXPECT_TRUE(action("transmittancemn")->isCheckable());

    action("DoubleMN")->setChecked(true);
    action("transmittancemn")->trigger();
    EXPECT_FALSE(action("DoubleMN")->isChecked());
    EXPECT_FALSE(action("DoubleMN")->isEnabled());
    action("absorbancemn")->trigger();
    EXPECT_FALSE(action("transmittancemn")->isChecked());
    // Relative mode takes over from absorbance, so double size stays locked. The second trigger
    // unchecks relative mode, and with none of the three views on the item is enabled again.
    action("relativemn")->trigger();
    EXPECT_FALSE(action("absorbancemn")->isChecked());
    EXPECT_FALSE(action("DoubleMN")->isEnabled());
    action("relativemn")->trigger();
    EXPECT_TRUE(action("DoubleMN")->isEnabled());
}

TEST_F(MeasureWindowTest, AveragingDarkAndReferenceReachTheMeasurement)
{
    action("average16mn")->trigger();
    EXPECT_EQ(valmo::Measure().average, 16);
    EXPECT_FALSE(action("average1mn")->isChecked());
    action("subtractdarkmn")->trigger();
    EXPECT_TRUE(valmo::Measure().subtractDark);

    // "Max wave to Reference" keeps the channels in doubles too.
    setChannels(20.25, 100.5, 40.0);
    action("MenuItem8")->trigger();
    // Three channels for each of the 64 columns, so index 1 is the green of column 0.
    ASSERT_EQ(valmo::Measure().reference.size(), 64u * 3);
    EXPECT_EQ(valmo::Measure().reference[1], 100.5);
    EXPECT_EQ(ReferenceWave[0], 100.0);  // the reference curve stays rounded
}

TEST_F(MeasureWindowTest, AbsorbanceViewDrawsTheRatioOfTheSpectrumToTheReference)
{
    setChannels(0.0, 200.0, 0.0);
    action("MenuItem8")->trigger();
    // The reference was stored at 200, so the sample is a tenth of it: -log10(20 / 200) = 1.
    setChannels(0.0, 20.0, 0.0);  // A = 1
    // With the other curves off, the pixel checked below can only get its colour from the green
    // one.
    for (const char* curve : {"showfilteredmn", "showmeanmn", "showmaxmn", "showredmn", "showbluemn",
                              "showreferencemn"})
        action(curve)->setChecked(false);
    action("showgreenmn")->setChecked(true);
    action("absorbancemn")->trigger();
    w->ArrangeGraph();
    w->RedrawGraph();
    auto* graf = w->findChild<ImageView*>(QStringLiteral("GrafIM"));
    ASSERT_NE(graf, nullptr);
    // A = 1 of 3 at 270 - 85.
    EXPECT_EQ(graf->bitmap().pixel(40 + 30, 270 - 85) | 0xFF000000u, 0xFF008000u);
}

}  // namespace
