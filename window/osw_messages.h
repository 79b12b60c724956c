// The window messages, virtual-key codes and flag values the window layer hands to its message
// handler. The numbers are those the framework has always tested, so its window procedure and
// the instruments' window_message hooks read the same values on every platform.
#pragma once

#include <cstdint>

namespace OSW {

// Message numbers passed as `message` to the handler.
enum : uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,          // wparam: SIZE_*; lparam: make_lparam(client width, client height)
    WM_ACTIVATE = 0x0006,      // wparam: WA_INACTIVE or WA_ACTIVE
    WM_PAINT = 0x000F,         // the handler presents the surface (present())
    WM_CLOSE = 0x0010,         // the user asked to close; the window stays unless destroyed
    WM_ACTIVATEAPP = 0x001C,   // wparam: 1 active, 0 inactive
    WM_KEYDOWN = 0x0100,       // wparam: virtual key; lparam: repeat count, bit 30 = was down
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,          // wparam: Unicode code point of the typed character
    WM_SYSKEYDOWN = 0x0104,    // key down while Alt is held (same parameters as WM_KEYDOWN)
    WM_SYSKEYUP = 0x0105,
    WM_COMMAND = 0x0111,       // wparam: menu command id
    WM_SYSCOMMAND = 0x0112,    // wparam: SC_*
    WM_TIMER = 0x0113,         // wparam: timer id
    WM_MOUSEMOVE = 0x0200,     // mouse messages: wparam MK_* bits; lparam client x, y
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,    // wparam: make_wparam(MK_* bits, delta); lparam: SCREEN x, y
    WM_DEVICECHANGE = 0x0219,  // wparam: DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
};

// WM_SIZE kinds.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4 };

// WM_ACTIVATE states.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// WM_SYSCOMMAND commands.
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_RESTORE = 0xF120 };

// WM_DEVICECHANGE events.
enum : uint32_t { DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004 };

// Button and modifier bits of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };

// Virtual-key codes. Letters and digits are their upper-case ASCII codes ('A'..'Z', '0'..'9').
enum : int32_t {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,  // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,  // Page Up
    VK_NEXT = 0x22,   // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,       // keypad plus
    VK_SUBTRACT = 0x6D,  // keypad minus
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,    // Scroll Lock
    VK_OEM_1 = 0xBA,     // ";:"
    VK_OEM_PLUS = 0xBB,  // "=+"
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD, // "-_"
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,     // "/?"
    VK_OEM_3 = 0xC0,     // "`~"
    VK_OEM_4 = 0xDB,     // "[{"
    VK_OEM_5 = 0xDC,     // "\|"
    VK_OEM_6 = 0xDD,     // "]}"
    VK_OEM_7 = 0xDE,     // "'\""
};

// Packing of the two 16-bit halves of wparam and lparam.
constexpr intptr_t make_lparam(int low, int high)
{
    return static_cast<intptr_t>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr uintptr_t make_wparam(int low, int high) { return static_cast<uintptr_t>(make_lparam(low, high)); }
constexpr int low_word(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
constexpr int high_word(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
// The signed halves, for coordinates and wheel deltas.
constexpr int signed_low(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int signed_high(uintptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

}  // namespace OSW
