#include "exportlogic.h"

#include "shared/format.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace valmo {

namespace {

QString RewriteMessage(const QString& error, const QString& name)
{
    return QStringLiteral("Error in file operation Rewrite: ") + error + QLatin1Char('\n') + name;
}

QString WriteMessage(const QString& error, const QString& name)
{
    return QStringLiteral("Error in file operation Write: ") + error + QLatin1Char('\n') + name;
}

// Writes into an existing device or pipe, where there is nothing to rename.
// Non-blocking open, so a pipe without a reader fails instead of hanging.
FileWriteResult WriteInPlace(const QString& name, const QByteArray& data)
{
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {false, RewriteMessage(qt_error_string(errno), name)};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return {false, WriteMessage(qt_error_string(err), name)};
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && errno != EINTR)
        return {false, WriteMessage(qt_error_string(errno), name)};
    return {};
}

// True when the folder exists but the user may not create files in it.
bool FolderRefusesNewFiles(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    return ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), W_OK) != 0 && errno == EACCES;
}

}  // namespace

QString DefaultSpectrumFileName(const QDateTime& now, const QString& extension)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return Format("VALMO-spectra_%04d-%02d-%02d_%02d-%02d-%02d",
                  {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}) +
           extension;
}

QString WithDefaultExtension(const QString& name, const QString& extension)
{
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + extension;
}

QByteArray SpectrumText(const SpectrumTextInput& in)
{
    const int n = std::max(0, in.stripWidth);
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 64 + 256);
    text += ";Device: \t";
    text += in.device.toStdString();
    text += '\n';
    text += FormatStd(";Resolution: \t%d\xC3\x97%d\n", {in.resolutionWidth, in.resolutionHeight});
    text += FormatStd(";Spectra: \t%d\xC3\x97%d\n", {in.stripWidth, in.stripHeight});
    text += ";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n";
    const int lines = in.columns ? static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), in.columns->size())) : 0;
    for (int i = 0; i < lines; ++i) {
        const TSpectrumColumn& c = (*in.columns)[static_cast<std::size_t>(i)];
        const double nm = in.nm ? in.nm(i) : 0.0;
        text += FormatStd("%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f\n",
                          {i, nm, c[Blue], c[Green], c[Red], c[Mean], c[Max], c[Filtered]});
    }
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray PngData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return data;
}

FileWriteResult WriteWholeFile(const QString& name, const QByteArray& data)
{
    if (name.isEmpty())
        return {false, RewriteMessage(qt_error_string(ENOENT), name)};
    const QFileInfo info(name);
    if (info.exists() && !info.isFile() && !info.isDir())
        return WriteInPlace(name, data);

    QSaveFile file(name);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A writable file in a folder that refuses new files (no temporary
        // file can be made there) is rewritten where it is.
        if (info.isFile() && FolderRefusesNewFiles(info.absolutePath()))
            return WriteInPlace(name, data);
        return {false, RewriteMessage(file.errorString(), name)};
    }
    // A short write is followed by another, so that a full disk shows up
    // as the system's own error.
    for (qsizetype done = 0; done < data.size();) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            file.commit();  // removes the temporary file
            return {false, WriteMessage(error, name)};
        }
        done += n;
    }
    // Flushing first keeps the system's text of a failed write, which a
    // failing commit would replace by a generic one.
    if (!file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        file.commit();  // removes the temporary file
        return {false, WriteMessage(error, name)};
    }
    if (!file.commit())
        return {false, WriteMessage(file.errorString(), name)};
    return {};
}

}  // namespace valmo
