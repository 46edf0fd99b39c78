#pragma once
// A small CIE 1931 chromaticity diagram: the spectral locus with its purple
// line and some wavelengths marked, the Planckian locus, and a light's
// chromaticity as a point. Drawn into an image; the text needs a
// QGuiApplication.
#include "light/colour.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

#include <optional>

namespace valmo::light {

constexpr QRgb DiagramBackground = 0xFFFFFFFF;  // #FFFFFF
constexpr QRgb DiagramInside = 0xFFF2F2F2;      // inside the spectral locus
constexpr QRgb DiagramGrid = 0xFFDADADA;
constexpr QRgb DiagramLocus = 0xFF000000;
constexpr QRgb DiagramPlanckian = 0xFFC03000;
constexpr QRgb DiagramPoint = 0xFF0060FF;

// The diagram shows x 0..0.8 and y 0..0.9 at one scale for both.
constexpr double DiagramMaxX = 0.8;
constexpr double DiagramMaxY = 0.9;

// Where a chromaticity lies in an image of `size` (pixel centres at .5).
QPointF DiagramPosition(QSize size, const Xy& c);

// The diagram, with the point when there is one. Sizes below 60 × 60 give
// an empty image of that size in the background colour.
QImage DrawChromaticityDiagram(QSize size, const std::optional<Xy>& point);

}  // namespace valmo::light
