// Configuration sections beside the strip: shared state, peaks and the least-squares fit.
#include "config_test_support.h"

// ---------------------------------------------------------------------------
// Shared state

TEST(ConfigState, CurrentAndApply)
{
    ResetSharedState();
    QAction preview, autoconnect, usecal;
    // Only a checkable QAction can be checked; without this the check marks could not carry the
    // switches.
    for (QAction* a : {&preview, &autoconnect, &usecal})
        a->setCheckable(true);
    // Menus keeps plain pointers to actions on this function's stack, so they must be taken out
    // again before the function returns.
    Menus.previewstripmn = &preview;
    Menus.autoconnectmn = &autoconnect;
    Menus.usecalcumn = &usecal;
    preview.setChecked(true);
    LowNm = 420;
    StripWidth = 640;
    CalCurve[0] = 401.0;
    SavedControls.Hue = 4;

    // The snapshot joins two sources: the switches come from the check marks of the registered
    // actions, the numbers from the global variables. ApplyConfigValues below goes the opposite
    // way.
    ConfigValues v = CurrentConfigValues();
    EXPECT_EQ(v.LowNm, 420);
    EXPECT_TRUE(v.Visible);
    EXPECT_FALSE(v.AutoConnect);
    EXPECT_EQ(v.StripWidth, 640);
    EXPECT_EQ(v.CalCurve[0], 401.0);
    EXPECT_EQ(v.Controls.Hue, 4);

    v.Visible = false;
    v.AutoConnect = true;
    v.UseCalCurve = true;
    v.HighNm = 700;
    v.StripType = 1;
    v.DetectNoise = true;
    v.Flip = true;
    v.VerticalZoom = 0.5;
    v.FrameRate = 15;
    v.LevelCut = 30;
    v.Controls.Gamma = 100;
    v.CalCurve[1] = 402.0;
    ApplyConfigValues(v);
    EXPECT_FALSE(preview.isChecked());
    EXPECT_TRUE(autoconnect.isChecked());
    EXPECT_TRUE(usecal.isChecked());
    EXPECT_EQ(HighNm, 700);
    EXPECT_EQ(StripType, 1);
    EXPECT_TRUE(DetectNoise);
    EXPECT_TRUE(FlipStrip);
    EXPECT_EQ(VerticalZoom, 0.5);
    EXPECT_EQ(CameraFrameRate, 15);
    EXPECT_EQ(LevelCut, 30);
    EXPECT_EQ(SavedControls.Gamma, 100);
    EXPECT_EQ(CalCurve[1], 402.0);
    // The curve came from the global one through CurrentConfigValues, so applying it must leave
    // the full length of 3003 and not just the columns in use.
    EXPECT_EQ(CalCurve.size(), 3003u);

    Menus = MenuSwitches{};
    ApplyConfigValues(v);  // unregistered items are skipped
    ResetSharedState();
}

// ---------------------------------------------------------------------------
// Peaks

TEST(ConfigPeaks, AbsentKeysReadAsBeforeAndDefaultsWriteNothing)
{
    ConfigValues v;
    // Set away from the defaults on purpose: the reader has to put the defaults back when the
    // section is absent, not leave the fields alone.
    v.Peaks.MinProminence = 7.0;
    v.PeaksWindow.Visible = true;
    ConfigResult r;
    ReadConfigValues(Parse("[Strip]\nTop=3\n"), v, r);
    EXPECT_EQ(v.Peaks, TPeakSettings{});
    EXPECT_EQ(v.PeaksWindow, TPeaksWindowState{});

    IniDocument doc;
    WriteConfigValues(doc, ConfigValues{});
    EXPECT_FALSE(doc.sectionExists("Peaks"));
}

TEST(ConfigPeaks, RoundTripAndBadValues)
{
    ConfigValues v;
    v.Peaks = {2.5, 4, true};
    v.PeaksWindow = {true, 30, 40, 500, 320, true, 3, true};
    IniDocument doc;
    WriteConfigValues(doc, v);
    // The decimal sign in the file is a point. The comma form is refused further down.
    EXPECT_EQ(doc.readString("Peaks", "MinProminence", ""), "2.5");
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.Peaks, v.Peaks);
    EXPECT_EQ(back.PeaksWindow, v.PeaksWindow);

    // Set back to the defaults over an existing section: written, not left.
    WriteConfigValues(doc, ConfigValues{});
    // back still holds the values of the first read, so Visible turns false only if the reader
    // really sets it.
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.Peaks, TPeakSettings{});
    EXPECT_FALSE(back.PeaksWindow.Visible);

    // Each bad value is handled by itself. "1,5" is not cut to 1 but reads as 0.0, the separation
    // -3 reads as 0, and sort column 9 reads as 5. A left edge without the other three geometry
    // keys does not count as a placed window.
    ReadConfigValues(Parse("[Peaks]\nMinProminence=1,5\nMinSeparation=-3\nSortColumn=9\nWindowLeft=5\n"), back, r);
    EXPECT_EQ(back.Peaks.MinProminence, 0.0);
    EXPECT_EQ(back.Peaks.MinSeparation, 0);
    EXPECT_EQ(back.PeaksWindow.SortColumn, 5);
    EXPECT_FALSE(back.PeaksWindow.Placed);  // a geometry needs all four keys
}

// ---------------------------------------------------------------------------
// The least-squares fit settings

TEST(ConfigFit, RoundTripOfModeAndDegree)
{
    // The last case stores degree 2 with the fit switched off: the degree must survive without the
    // switch.
    for (const auto& [on, degree] : std::vector<std::pair<bool, int>>{{true, 0}, {true, 3}, {false, 2}}) {
        IniDocument doc;
        // The section has to be there before the save. In an empty document a fit that is off
        // writes no section, and {false, 2} would have nothing to read back.
        doc.parse("[CalFit]\nLeastSquares=0\n");
        ConfigValues v;
        v.LeastSquares = on;
        v.FitDegree = degree;
        WriteConfigValues(doc, v);
        ConfigResult result;
        ConfigValues back;
        // The opposite switch and a degree that no case uses, so values the reader left untouched
        // would fail.
        back.LeastSquares = !on;
        back.FitDegree = 1;
        ReadConfigValues(doc, back, result);
        EXPECT_EQ(back.LeastSquares, on) << degree;
        EXPECT_EQ(back.FitDegree, degree) << on;
    }
}

TEST(ConfigFit, FileWithoutTheKeysReadsAsThePointToPointModes)
{
    ConfigValues start;
    start.LeastSquares = true;
    start.FitDegree = 3;
    const ConfigValues v = Read("[Strip]\nTop=10\n[CalTable]\nPX1=10\nNM1=400\n", nullptr, start);
    EXPECT_FALSE(v.LeastSquares);
    EXPECT_EQ(v.FitDegree, 0);
    // Degrees outside 1..3 count as the default rule.
    EXPECT_EQ(Read("[CalFit]\nLeastSquares=1\nDegree=7\n").FitDegree, 0);
    // A degree out of range resets the degree alone; the switch beside it still counts.
    EXPECT_TRUE(Read("[CalFit]\nLeastSquares=1\nDegree=7\n").LeastSquares);
}

TEST(ConfigFit, WrittenOnlyWhenOnOrAlreadyThere)
{
    IniDocument doc;
    ConfigValues v;
    WriteConfigValues(doc, v);
    EXPECT_FALSE(doc.sectionExists("CalFit"));
    v.LeastSquares = true;
    v.FitDegree = 2;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("CalFit", "LeastSquares", ""), "1");
    EXPECT_EQ(doc.readString("CalFit", "Degree", ""), "2");
    // Switched off later: the file remembers that it is off.
    v.LeastSquares = false;
    // Now that the section exists, the off state must be written too. Skipping it as a default
    // would leave LeastSquares=1 in the file, and the next read would switch the fit on again.
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("CalFit", "LeastSquares", ""), "0");
}

TEST(ConfigFit, SharedStateCarriesTheSwitchAndDegree)
{
    ResetSharedState();
    QAction fit;
    fit.setCheckable(true);
    // The switch travels through the check mark of this action, the degree through the global
    // CalFitDegree, so both directions are checked on both places.
    Menus.leastsquaresmn = &fit;
    fit.setChecked(true);
    CalFitDegree = 3;
    ConfigValues v = CurrentConfigValues();
    EXPECT_TRUE(v.LeastSquares);
    EXPECT_EQ(v.FitDegree, 3);
    v.LeastSquares = false;
    v.FitDegree = 1;
    ApplyConfigValues(v);
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(CalFitDegree, 1);
    ResetSharedState();
}
