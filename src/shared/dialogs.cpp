/*
 * Routes messages, file choices and desktop openings through one replaceable set of hooks. The Ask
 * and Show functions end in a call of the matching hook from Dialogs(); the Real functions are the
 * defaults, which show Qt dialogs and wait for the answer. SaveFileDialog::accept itself goes back
 * through ShowMessage, so its warning also reaches a replaced message hook.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace valmo {

namespace {

QMessageBox::StandardButton RealMessage(const MessageRequest& r)
{
    QMessageBox box(r.icon, r.title, r.text, r.buttons, r.parent);
    // Without a named default the choice is left to Qt.
    if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString RealSaveFile(const SaveFileRequest& r)
{
    SaveFileDialog dlg(r);
    // Confirming the dialog runs SaveFileDialog::accept, which turns down a missing folder before
    // exec returns.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString RealOpenFile(const SaveFileRequest& r)
{
    QFileDialog dlg(r.parent, r.title, r.folder, r.filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

DialogHooks RealHooks()
{
    return DialogHooks{RealMessage, RealSaveFile,
                       [](const QUrl& url) { return QDesktopServices::openUrl(url); }, RealOpenFile};
}

}  // namespace

DialogHooks& Dialogs()
{
    // Built on first use and shared by all callers; ResetDialogs assigns into the same object, so
    // references to it remain valid.
    static DialogHooks hooks = RealHooks();
    return hooks;
}

void ResetDialogs()
{
    Dialogs() = RealHooks();
}

QMessageBox::StandardButton ShowMessage(const MessageRequest& request)
{
    return Dialogs().message(request);
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    // Any answer other than Yes counts as no, also one from a replaced hook.
    return ShowMessage({parent, QStringLiteral("VALMO"), text, QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) == QMessageBox::Yes;
}

void ShowError(QWidget* parent, const QString& text)
{
    ShowMessage({parent, QStringLiteral("VALMO Error"), text, QMessageBox::Critical, QMessageBox::Ok,
                 QMessageBox::Ok});
}

void ShowInfo(QWidget* parent, const QString& text)
{
    ShowMessage({parent, QApplication::applicationName(), text, QMessageBox::NoIcon, QMessageBox::Ok,
                 QMessageBox::Ok});
}

QString AskSaveFileName(const SaveFileRequest& request)
{
    return Dialogs().saveFile(request);
}

QString MissingFolderText(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // A name without a folder is resolved against the current directory. For /data/new/a.csv only
    // /data/new is tested; the file itself need not exist.
    const QString folder = info.absolutePath();
    if (QFileInfo(folder).isDir())
        return {};
    return QStringLiteral("The folder does not exist:\n") + QDir::toNativeSeparators(folder);
}

SaveFileDialog::SaveFileDialog(const SaveFileRequest& r) : QFileDialog(r.parent, r.title, r.folder, r.filter)
{
    setAcceptMode(QFileDialog::AcceptSave);
    // Our own dialog, so that accept() below is the one that runs.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    selectFile(r.fileName);
}

void SaveFileDialog::accept()
{
    const QStringList files = selectedFiles();
    // No selection gives an empty text, which leaves the decision to the base class.
    const QString text = files.isEmpty() ? QString() : MissingFolderText(files.constFirst());
    if (!text.isEmpty()) {
        ShowMessage({this, QStringLiteral("VALMO"), text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;  // the dialog stays open
    }
    QFileDialog::accept();
}

bool OpenWithDesktop(const QUrl& url)
{
    return Dialogs().openUrl(url);
}

QString AskOpenFileName(const SaveFileRequest& request)
{
    // This hook may be left unset, which counts as cancelled; the other hooks are called without
    // such a check.
    return Dialogs().openFile ? Dialogs().openFile(request) : QString();
}

}  // namespace valmo
