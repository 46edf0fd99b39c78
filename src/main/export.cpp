// The File menu's exports: the spectrum as tab-separated text, the graph as a
// PNG image and the graph on the clipboard. They take what the display holds:
// SpectrumColumns (the history line on show while frozen) and the GrafIM
// bitmap as last drawn.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "exportdialog.h"
#include "export/exportlogic.h"
#include "shared/dialogs.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

using namespace valmo;

QString AskExportFileName(QWidget* parent, const QString& title, const QString& filter, const QString& extension,
                         const QString& proposed)
{
    SaveFileRequest request;
    request.parent = parent;
    request.title = title;
    request.folder = QDir::homePath();
    request.fileName =
        proposed.isEmpty() ? DefaultSpectrumFileName(QDateTime::currentDateTime(), extension) : proposed;
    request.filter = filter;
    const QString chosen = WithDefaultExtension(AskSaveFileName(request), extension);
    if (chosen.isEmpty())
        return {};
    // A folder is not asked about: writing it fails with its own message.
    const QFileInfo info(chosen);
    if (info.exists() && !info.isDir() &&
        !AskYesNo(parent, chosen + QStringLiteral(" already exists.\nDo you want to replace it?")))
        return {};
    return chosen;
}

void Thlokno::savetxtmnClick()
{
    const QString name = AskExportFileName(this, QStringLiteral("Save Spectrum to tab separated file ... "),
                                           QStringLiteral("text files (*.txt);;all files (*)"), QStringLiteral(".txt"));
    if (!name.isEmpty())
        SaveSpectrumText(name);
}

void Thlokno::SaveSpectrumText(const QString& fileName)
{
    SetStatusText(QStringLiteral("Creating TXT file: ") + fileName, true);
    SpectrumTextInput in;
    in.device = ui->camnamemn->text();
    in.resolutionWidth = ResolutionWidth;
    in.resolutionHeight = ResolutionHeight;
    in.stripWidth = StripWidth;
    in.stripHeight = StripHeight;
    in.columns = &SpectrumColumns;
    in.nm = [](int column) { return ColumnToNm(column); };
    const FileWriteResult result = WriteWholeFile(fileName, SpectrumText(in));
    if (!result.ok)
        ShowError(this, result.message);
}

void Thlokno::saveimgmnClick()
{
    const QString name = AskExportFileName(
        this, QStringLiteral("Save Spectrum image as ..."),
        QStringLiteral("Portable Network Graphic (*.png);;Bitmap (*.bmp);;all files (*)"), QStringLiteral(".png"));
    if (name.isEmpty())
        return;
    // PNG whatever the name's extension.
    const QByteArray png = PngData(ui->GrafIM->bitmap());
    if (png.isEmpty()) {
        ShowError(this, QStringLiteral("Error in file operation Write: the spectrum image could not be encoded as PNG\n") +
                            name);
        return;
    }
    const FileWriteResult result = WriteWholeFile(name, png);
    if (!result.ok)
        ShowError(this, result.message);
}

void Thlokno::graphtoclipmnClick()
{
    QGuiApplication::clipboard()->setImage(ui->GrafIM->bitmap());
    SetStatusText(QStringLiteral(" Spectra Image copied to clipboard..."));
}
