#pragma once
// Qt's vectorised fills and blends return with the upper halves of the wide
// vector registers in use. Until that state is cleared, every SSE instruction
// the program's own loops run waits on those halves, which makes them several
// times slower. The frame work clears it where it begins and after drawing
// through Qt.
namespace valmo {

// Clears the upper halves of the vector registers (vzeroupper) when the
// processor has them; does nothing elsewhere.
void ClearUpperVectorState();

}  // namespace valmo
