#pragma once
// The totaliser: summed red, green and blue bytes of the strip of the last
// frame, their total and the measured noise floor.
#include "windows/windowslogic.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Tttotalokno;
}

class Tttotalokno : public QWidget {
    Q_OBJECT
public:
    explicit Tttotalokno(QWidget* parent = nullptr);
    ~Tttotalokno() override;

    // Places the window 10 pixels right of the main window's frame, level with
    // its top (the main window calls this whenever it moves or resizes).
    Q_INVOKABLE void FollowMainWindow(const QRect& mainFrame);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void FitHeight();

    std::unique_ptr<Ui::Tttotalokno> ui;
    TotaliserPlainTexts texts_;  // the last refresh's texts
    LabelText labelTexts_[7];         // red, green, blue, all, noise red, green, blue
};
