#pragma once
#include <QMainWindow>

class Tkmokno : public QMainWindow {
    Q_OBJECT
public:
    explicit Tkmokno(QWidget* parent = nullptr);
    ~Tkmokno() override;
};
