#pragma once
// Key codes of the main window's keyboard commands.

namespace valmo {

constexpr int VK_SPACE = 32;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_ADD = 107;       // numeric-pad plus
constexpr int VK_SUBTRACT = 109;  // numeric-pad minus
constexpr int VK_OEM_PLUS = 187;  // main-keyboard plus/equals
constexpr int VK_OEM_MINUS = 189; // main-keyboard minus

// The virtual key code of a Qt key (Qt::Key); `keypad` when the key came from
// the numeric pad. Letters and digits keep their ASCII codes; 0 for keys the
// program does not use.
int VirtualKeyCode(int qtKey, bool keypad);

}  // namespace valmo
