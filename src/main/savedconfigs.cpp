// The Camera menu's saved configurations and the Help menu's commands that
// open the configuration folder and the project's web page.
#include "hlavneOkno.h"

void Thlokno::MenuItem24Click() {}

void Thlokno::SavedConfigurationClick() {}

void Thlokno::MenuItem35Click() {}

void Thlokno::MenuItem33Click() {}

void Thlokno::MenuItem34Click() {}
