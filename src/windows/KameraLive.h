#pragma once
#include <QWidget>

class TkamLivef : public QWidget {
    Q_OBJECT
public:
    explicit TkamLivef(QWidget* parent = nullptr);
    ~TkamLivef() override;
};
