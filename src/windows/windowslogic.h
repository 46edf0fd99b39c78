#pragma once
// Numbers and texts of the live camera window and the totaliser: the strip
// outline drawn over the live picture, the frame copy into the live bitmap,
// the pixel readout, the SI number format and the totaliser's label texts.
// No widgets here; the windows only call these.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Live window

// Last mouse position over the live picture, in image coordinates. Starts at
// 0, 0 and is kept when the mouse leaves the picture.
extern std::int32_t LiveMouseX;
extern std::int32_t LiveMouseY;

// Position of the live picture inside the live window.
constexpr int LiveImageLeft = 24;
constexpr int LiveImageTop = 56;

// Pen colour of the strip outline.
constexpr QRgb StripOverlayColour = 0xFFA0A0A0u;  // grey 160, 160, 160

// Fill colour of the live picture when it is re-fitted or shrunk.
constexpr QRgb LiveClearColour = 0xFF008000u;  // red 0, green 128, blue 0

// The camera window's strip editors as the outline uses them.
struct StripEditors {
    int left = 0;    // L, leftud
    int top = 0;     // T, topud
    int width = 0;   // W, widthud
    int height = 0;  // H, heightud
};

// Positions of the camera window's up-downs `leftud`, `topud`, `widthud` and
// `heightud`, found by object name under CameraWindowHandle (the int property
// "position", or "value" as a spin box has it). When the camera window or an
// editor is missing, the value is derived from the strip geometry instead
// (StripLeft + 1, StripTop + 1, StripWidth, StripHeight).
StripEditors ReadStripEditors();

// Draws the outline of the strip of type `stripType` (0 rectangle, 1 Line Up,
// 2 Line Down; anything else draws nothing) into the image with the grey pen.
// Pixels outside the image are skipped.
void DrawStripOverlay(QImage& image, int stripType, const StripEditors& editors);

// The outline as the frame handler draws it after each live refresh: nothing
// when "Preview Live video" is not ticked or StripType is negative; otherwise
// StripType and the camera window's strip editors.
void DrawStripOverlay(QImage& image);

// The colour of the image at (x, y); black outside the image.
QRgb PixelAt(const QImage& image, int x, int y);

// "X:%4d Y:%4d    R:%3d  G:%3d  B:%3d" for a readout.
QString PixelReadoutText(int x, int y, QRgb colour);

// Window size that shows a picture of width x height at (LiveImageLeft,
// LiveImageTop) with the same margin to the right and below.
QSize LiveWindowSize(int width, int height);


// ---------------------------------------------------------------------------
// Totaliser

// Pattern of FormatSI; the totaliser sets it to "%.2f " before every use.
extern std::string SIFormatString;

// `SIFormatString` applied to v over the unit's divisor, followed by the unit
// letter (a space below 1000): 123456 gives "123.46 K".
std::string FormatSI(double v);

struct SIUnit {
    double above;    // |v| must be greater than this
    char letter;
    double divisor;
};
// The unit table, largest first; a value matching no row takes " " and 1.
extern const SIUnit SIUnits[8];

// Client heights of the totaliser with and without the noise lines.
constexpr int TotaliserWidth = 141;
constexpr int TotaliserHeightWithNoise = 260;
constexpr int TotaliserHeightNoNoise = 161;
int TotaliserHeight(bool detectNoise);

// The label texts of one refresh, from the shared totals and noise values.
struct TotaliserTexts {
    QString red, green, blue, all;
    bool noise = false;  // the noise texts are set only when this holds
    QString noiseRed, noiseGreen, noiseBlue;
};
// Sets SIFormatString to "%.2f " and formats TotalRed, TotalGreen, TotalBlue,
// TotalAll and, while DetectNoise is on, NoiseRed/Green/Blue as "%.1f R" etc.
TotaliserTexts ComputeTotaliserTexts();

// The same texts as plain characters, in buffers of their own: no allocation.
struct TotaliserLine {
    char text[40] = {};
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(text, size); }
};
struct TotaliserPlainTexts {
    TotaliserLine red, green, blue, all;
    bool noise = false;
    TotaliserLine noiseRed, noiseGreen, noiseBlue;
};
// As ComputeTotaliserTexts, into `out`.
void ComputeTotaliserTexts(TotaliserPlainTexts& out);

// A label's text set from plain characters without a new string each time:
// Update() gives the string to set when the text differs from `current`, or
// null when it is the same. It writes into one of three buffers that nobody
// else holds, so a text the label still shares is never written and, once
// the buffers have grown, no text needs memory of its own.
class LabelText {
public:
    const QString* Update(std::string_view latin1, const QString& current);

private:
    QString buffers_[3];
    int next_ = 0;
};

// Where the totaliser goes when the main window (frame `mainFrame`) moves or
// resizes: 10 pixels right of its right edge, level with its top.
QPoint TotaliserPositionBeside(const QRect& mainFrame);
