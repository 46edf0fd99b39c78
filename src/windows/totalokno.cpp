#include "totalokno.h"

Tttotalokno::Tttotalokno(QWidget* parent) : QWidget(parent) {}
Tttotalokno::~Tttotalokno() = default;
