#pragma once
#include <QMainWindow>

class Tcalokno : public QMainWindow {
    Q_OBJECT
public:
    explicit Tcalokno(QWidget* parent = nullptr);
    ~Tcalokno() override;
};
