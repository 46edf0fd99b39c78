/*
 * Decodes an image file into packed BGR24 and feeds that one frame repeatedly to ProcessFrame, so
 * that filters carrying state between frames can settle.
 */
#include "camera/stillframe.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cmath>
#include <cstring>

namespace valmo {

bool LoadFrameImage(const QString& fileName, Bgr24Frame& frame, QString& error)
{
    const QFileInfo info(fileName);
    // The frame is written only after decoding succeeded, so both failure returns leave it as it
    // was.
    if (!info.exists() || info.isDir()) {
        error = QStringLiteral("cannot read image ") + fileName + QStringLiteral(": no such file");
        return false;
    }
    QImageReader reader(fileName);
    reader.setAutoTransform(true);  // a phone's picture as it was taken
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("cannot read image ") + fileName + QStringLiteral(": ") + reader.errorString();
        return false;
    }
    image = image.convertToFormat(QImage::Format_BGR888);
    frame.width = image.width();
    frame.height = image.height();
    // QImage pads scan lines to 4 bytes while the frame is packed, so rows are copied singly: 5
    // pixels take 15 bytes here but 16 in the image.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
    frame.bytes.resize(row * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(frame.bytes.data() + row * static_cast<std::size_t>(y), image.constScanLine(y), row);
    return true;
}

int SettledFrameCount()
{
    // ln 0.001 / ln 0.9 is about 65.6, rounded up to 66 frames.
    return static_cast<int>(std::ceil(std::log(0.001) / std::log(0.9)));
}

void ProcessStillFrame(const Bgr24Frame& frame, FrameSwitches switches, int frames)
{
    switches.freeze = false;
    switches.previewStrip = false;
    switches.liveWindowShown = false;
    HeadlessSink sink;
    for (int i = 0; i < frames; ++i)
        ProcessFrame(frame.bytes.data(), frame.width, frame.height, switches, sink);
}

}  // namespace valmo
