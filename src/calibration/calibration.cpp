#include "calibration.h"

Tcalokno::Tcalokno(QWidget* parent) : QMainWindow(parent) {}
Tcalokno::~Tcalokno() = default;
