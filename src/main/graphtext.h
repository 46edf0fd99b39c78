#pragma once
// Texts on the graph: the graph font in #808080, size 8. Each distinct text
// is rendered once and then blended from a cache, so a redraw costs no text
// shaping.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

namespace valmo {

QFont GraphFont();
constexpr QRgb GraphTextColour = 0xFF808080;

int GraphTextWidth(const QString& text);
// Height of one line of the font (of "000").
int GraphTextHeight();

// The rectangle an upright text drawn at (x, y) may cover, unclipped: the
// most DrawGraphText can write for it.
QRect GraphTextRect(int x, int y, const QString& text);

// The text with its top-left corner at (x, y); returns the rectangle of the
// image its bitmap covered. With a clip, only pixels inside it are written.
QRect DrawGraphText(QImage& image, int x, int y, const QString& text);
QRect DrawGraphText(QImage& image, int x, int y, const QString& text, const QRect& clip);
// The text written upwards, rotated by 90 degrees about (x, y): it starts at
// (x, y), runs towards the top, and its line height extends to the right.
QRect DrawGraphTextUp(QImage& image, int x, int y, const QString& text);

}  // namespace valmo
