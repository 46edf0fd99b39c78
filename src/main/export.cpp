// The File menu's exports: the spectrum as tab-separated text, the graph as a
// PNG image and the graph on the clipboard.
#include "hlavneOkno.h"

void Thlokno::savetxtmnClick() {}

void Thlokno::saveimgmnClick() {}

void Thlokno::graphtoclipmnClick() {}
