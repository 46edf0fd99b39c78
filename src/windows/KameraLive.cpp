#include "KameraLive.h"

TkamLivef::TkamLivef(QWidget* parent) : QWidget(parent) {}
TkamLivef::~TkamLivef() = default;
