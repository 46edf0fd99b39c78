// The camera-control editors of the " &Image settings " group.
#include "camera/kameroveOkno.h"

void Tkmokno::getcamcontrlmnClick()
{
}

void Tkmokno::ApplySavedControls()
{
}
