#pragma once
// A group box whose caption shows its underlined mnemonic letter without
// taking the Alt+letter shortcut for itself, so the letter stays with a menu
// of the window's menu bar (" &History ..." beside "&Help").
#include <QGroupBox>
#include <QString>

class CaptionGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptionGroupBox(QWidget* parent = nullptr);

    // Shows `caption` as it is, "&" marking the underlined letter; the title
    // the group box keeps (and grabs no shortcut for) has no mnemonic.
    void setTitle(const QString& caption);
    QString caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
};

// The caption without its mnemonic marks: a lone "&" is dropped, "&&" stays
// (it shows as one "&").
QString WithoutMnemonic(const QString& caption);
