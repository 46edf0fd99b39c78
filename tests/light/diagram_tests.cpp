// The chromaticity diagram, checked on its pixels.
#include "light/colour.h"
#include "light/diagram.h"
#include "light/illuminants.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

namespace {

using namespace valmo::light;

// Whether a pixel within `radius` of `at` passes `test`.
bool Near(const QImage& image, QPointF at, int radius, const std::function<bool(QRgb)>& test)
{
    const int cx = static_cast<int>(std::floor(at.x()));
    const int cy = static_cast<int>(std::floor(at.y()));
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (image.rect().contains(x, y) && test(image.pixel(x, y)))
                return true;
    return false;
}

QRgb At(const QImage& image, QSize size, Xy c)
{
    const QPointF p = DiagramPosition(size, c);
    return image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

TEST(Diagram, DrawsTheLociAndThePoint)
{
    const QSize size(320, 340);
    const Xy a{0.4476, 0.4074};
    const QImage image = DrawChromaticityDiagram(size, a);
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(At(image, size, a), DiagramPoint);

    // The spectral locus at some wavelengths and the purple line's middle.
    for (double nm : {450.0, 505.0, 520.0, 555.0, 610.0}) {
        const auto o = ObserverAt(nm);
        const QPointF p = DiagramPosition(size, ToXy({o[0], o[1], o[2]}));
        EXPECT_TRUE(Near(image, p, 1, [](QRgb c) { return qGray(c) < 110; })) << nm;
    }
    EXPECT_TRUE(Near(image, DiagramPosition(size, {(0.1741 + 0.7347) / 2, (0.0050 + 0.2653) / 2}), 1,
                     [](QRgb c) { return qGray(c) < 110; }));

    // The Planckian locus where it has no tick and no point.
    for (double t : {1500.0, 2500.0, 5000.0, 8000.0}) {
        const QPointF p = DiagramPosition(size, ToXy(PlanckianXyz(t)));
        EXPECT_TRUE(Near(image, p, 1, [](QRgb c) {
            return qRed(c) > 150 && qGreen(c) < 130 && qBlue(c) < 100;
        })) << t;
    }

    // Inside the locus it is shaded, outside it is not.
    EXPECT_EQ(At(image, size, {0.25, 0.45}), DiagramInside);
    EXPECT_EQ(At(image, size, {0.75, 0.75}), DiagramBackground);
    EXPECT_EQ(At(image, size, {0.05, 0.05}), DiagramBackground);
}

TEST(Diagram, WithoutAPointAndAtOtherSizes)
{
    const QSize size(200, 220);
    const QImage image = DrawChromaticityDiagram(size, std::nullopt);
    EXPECT_NE(At(image, size, {0.4476, 0.4074}), DiagramPoint);
    // One scale for x and y: a square in the diagram is a square on screen.
    const QPointF o = DiagramPosition(size, {0.0, 0.0});
    const QPointF x = DiagramPosition(size, {0.8, 0.0});
    const QPointF y = DiagramPosition(size, {0.0, 0.8});
    EXPECT_NEAR(x.x() - o.x(), o.y() - y.y(), 1e-9);
    EXPECT_GT(x.x(), o.x());
    EXPECT_LE(x.x(), size.width());
    EXPECT_GE(DiagramPosition(size, {0.0, 0.9}).y(), 0.0);

    const QImage tiny = DrawChromaticityDiagram(QSize(20, 20), Xy{0.3, 0.3});
    EXPECT_EQ(tiny.size(), QSize(20, 20));
    EXPECT_EQ(tiny.pixel(10, 10), DiagramBackground);
}

}  // namespace
