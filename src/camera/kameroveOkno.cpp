#include "kameroveOkno.h"

Tkmokno::Tkmokno(QWidget* parent) : QMainWindow(parent) {}
Tkmokno::~Tkmokno() = default;
