#pragma once
#include <QWidget>

class Tttotalokno : public QWidget {
    Q_OBJECT
public:
    explicit Tttotalokno(QWidget* parent = nullptr);
    ~Tttotalokno() override;
};
