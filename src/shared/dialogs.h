#pragma once
// The program's questions, messages and file dialogs, and opening files or
// addresses with the desktop's default application. Tests replace the hooks
// to answer them without a person.
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace valmo {

struct MessageRequest {
    QWidget* parent = nullptr;
    QString title;  // "VALMO" or "VALMO Error"
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct SaveFileRequest {
    QWidget* parent = nullptr;
    QString title;
    QString folder;
    QString fileName;  // proposed name
    QString filter;
};

struct DialogHooks {
    // Returns the button pressed.
    std::function<QMessageBox::StandardButton(const MessageRequest&)> message;
    // Returns the chosen path, or an empty string when cancelled.
    std::function<QString(const SaveFileRequest&)> saveFile;
    // Opens a file, folder or address with the desktop; returns success.
    std::function<bool(const QUrl&)> openUrl;
    // Returns the chosen existing file, or an empty string when cancelled.
    std::function<QString(const SaveFileRequest&)> openFile;
};

// The hooks in use; the defaults show real dialogs.
DialogHooks& Dialogs();
// Restores the real dialogs.
void ResetDialogs();

QMessageBox::StandardButton ShowMessage(const MessageRequest& request);

// "VALMO" question with Yes and No, question icon, No the default. True on Yes.
bool AskYesNo(QWidget* parent, const QString& text);
// "VALMO Error" message with the error icon and an OK button.
void ShowError(QWidget* parent, const QString& text);
// A plain message box with an OK button.
void ShowInfo(QWidget* parent, const QString& text);

QString AskSaveFileName(const SaveFileRequest& request);

// The text shown when a save dialog is confirmed with a name in a folder that
// does not exist; empty when the folder of `path` exists.
QString MissingFolderText(const QString& path);

// The save dialog the program shows: it refuses, while it stays open, a name
// whose folder does not exist (the message goes through ShowMessage). The
// program asks about overwriting itself.
class SaveFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit SaveFileDialog(const SaveFileRequest& request);

public slots:
    void accept() override;
};
bool OpenWithDesktop(const QUrl& url);
// An open dialog for one existing file; empty when cancelled.
QString AskOpenFileName(const SaveFileRequest& request);

}  // namespace valmo
