#pragma once
// Strip geometry: turns the strip editors of the camera window into the strip
// the frame handler cuts out of every frame, sizes every spectrum array and
// gives the sizes of the strip and history images.
#include <QString>

// The values ComputeStrip reads.
struct StripInput {
    // Editor positions: leftud, topud, widthud, heightud.
    int left = 220;
    int top = 237;
    int width = 1070;
    int height = 50;
    int stripType = 0;  // StripType: 0 "Strip", 1 "Line Up", 2 "Line Down"
    int resolutionWidth = 1280;  // ResolutionWidth: row stride of the offsets
    int lowNm = 400;             // LowNm
    int highNm = 850;            // HighNm
    // livevideowindmn checked, and the size of the live window's image.
    bool liveShown = false;
    int liveImageWidth = 0;
    int liveImageHeight = 0;
};

// What the camera window applies after ComputeStrip.
struct StripLayout {
    // The strip as written to StripLeft, StripTop, StripWidth, StripHeight.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The live-window correction: set widthud (heightud) to 1 when true.
    bool widthEditorReset = false;
    bool heightEditorReset = false;
    // Text of pxnmlab, e.g. "2.38 px/nm".
    QString pxPerNmText;
    // Main window's stripIMG: control and bitmap size.
    int stripImageWidth = 0;
    int stripImageHeight = 0;
    // Main window's fallIMG: its width and its bitmap's width (height kept).
    int historyImageWidth = 0;
};

// The input with the strip type, resolution width and wavelength range taken
// from the shared state.
StripInput StripInputFromState(int left, int top, int width, int height, bool liveShown, int liveImageWidth,
                               int liveImageHeight);

// The strip rectangle ComputeStrip derives from an input, in frame pixels:
// StripLeft, StripTop, StripWidth and StripHeight as it would write them.
// Writes nothing.
struct StripRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
StripRect PlannedStrip(const StripInput& input);

// Computes the strip and writes StripLeft, StripTop, StripWidth, StripHeight
// and StripOffsets; resizes StripRows, SpectrumColumns, RelativeColumns,
// ReferenceWave and the 51 HistoryLines (contents kept, new entries zero),
// grows StripOffsets to max(3003, width) and CalCurve to max(3003, width + 3)
// entries. The caller then applies the returned layout to the widgets and
// sends MSG_MAIN_VIEW code 2 to the main window.
StripLayout ComputeStrip(const StripInput& input);

// Text of the pixels-per-nanometre label for a strip `width` columns wide:
// "%.2f px/nm" of width / (highNm - lowNm); "--- px/nm" when the range is
// empty.
QString PxPerNmText(int width, int lowNm, int highNm);
