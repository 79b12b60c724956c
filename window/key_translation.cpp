/*
 * Maps toolkit key codes to virtual keys in a fixed order. Keypad keys are tried first when the
 * key came from the keypad. Then letters, digits and F1 to F12 are mapped by range, and finally
 * the named-key table is searched in order. Anything left unmatched gives 0.
 */
#include "window/key_translation.h"

#include <Qt>
#include <iterator>

#include "window/osw_messages.h"

namespace {

struct KEY_ENTRY {
    int toolkit_key;
    int virtual_key;
};

// The unshifted and shifted symbol of a US key both map to that key's virtual key, so
// Key_Semicolon and Key_Colon both give VK_OEM_1.
constexpr KEY_ENTRY NAMED_KEYS[] = {
    {Qt::Key_Backspace, OSW::VK_BACK},    {Qt::Key_Tab, OSW::VK_TAB},         {Qt::Key_Backtab, OSW::VK_TAB},
    {Qt::Key_Return, OSW::VK_RETURN},     {Qt::Key_Enter, OSW::VK_RETURN},    {Qt::Key_Shift, OSW::VK_SHIFT},
    {Qt::Key_Control, OSW::VK_CONTROL},   {Qt::Key_Alt, OSW::VK_MENU},        {Qt::Key_AltGr, OSW::VK_MENU},
    {Qt::Key_Pause, OSW::VK_PAUSE},       {Qt::Key_CapsLock, OSW::VK_CAPITAL}, {Qt::Key_Escape, OSW::VK_ESCAPE},
    {Qt::Key_Space, OSW::VK_SPACE},       {Qt::Key_PageUp, OSW::VK_PRIOR},    {Qt::Key_PageDown, OSW::VK_NEXT},
    {Qt::Key_End, OSW::VK_END},           {Qt::Key_Home, OSW::VK_HOME},       {Qt::Key_Left, OSW::VK_LEFT},
    {Qt::Key_Up, OSW::VK_UP},             {Qt::Key_Right, OSW::VK_RIGHT},     {Qt::Key_Down, OSW::VK_DOWN},
    {Qt::Key_Insert, OSW::VK_INSERT},     {Qt::Key_Delete, OSW::VK_DELETE},   {Qt::Key_NumLock, OSW::VK_NUMLOCK},
    {Qt::Key_ScrollLock, OSW::VK_SCROLL}, {Qt::Key_Semicolon, OSW::VK_OEM_1}, {Qt::Key_Colon, OSW::VK_OEM_1},
    {Qt::Key_Equal, OSW::VK_OEM_PLUS},    {Qt::Key_Plus, OSW::VK_OEM_PLUS},   {Qt::Key_Comma, OSW::VK_OEM_COMMA},
    {Qt::Key_Less, OSW::VK_OEM_COMMA},    {Qt::Key_Minus, OSW::VK_OEM_MINUS}, {Qt::Key_Underscore, OSW::VK_OEM_MINUS},
    {Qt::Key_Period, OSW::VK_OEM_PERIOD}, {Qt::Key_Greater, OSW::VK_OEM_PERIOD}, {Qt::Key_Slash, OSW::VK_OEM_2},
    {Qt::Key_Question, OSW::VK_OEM_2},    {Qt::Key_QuoteLeft, OSW::VK_OEM_3}, {Qt::Key_AsciiTilde, OSW::VK_OEM_3},
    {Qt::Key_BracketLeft, OSW::VK_OEM_4}, {Qt::Key_BraceLeft, OSW::VK_OEM_4}, {Qt::Key_Backslash, OSW::VK_OEM_5},
    {Qt::Key_Bar, OSW::VK_OEM_5},         {Qt::Key_BracketRight, OSW::VK_OEM_6}, {Qt::Key_BraceRight, OSW::VK_OEM_6},
    {Qt::Key_Apostrophe, OSW::VK_OEM_7},  {Qt::Key_QuoteDbl, OSW::VK_OEM_7},
    // The shifted digits of the US layout.
    {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'},         {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

// Consulted only for keypad keys and before NAMED_KEYS, so keypad plus gives VK_ADD while main-row
// plus gives VK_OEM_PLUS. Keypad Enter stays VK_RETURN, and a keypad comma is taken as the decimal
// key.
constexpr KEY_ENTRY KEYPAD_KEYS[] = {
    {Qt::Key_Plus, OSW::VK_ADD},      {Qt::Key_Minus, OSW::VK_SUBTRACT}, {Qt::Key_Asterisk, OSW::VK_MULTIPLY},
    {Qt::Key_Slash, OSW::VK_DIVIDE},  {Qt::Key_Period, OSW::VK_DECIMAL}, {Qt::Key_Comma, OSW::VK_DECIMAL},
    {Qt::Key_Enter, OSW::VK_RETURN},
};

// Linear search that returns the first matching entry's virtual key, or 0 when none matches.
int find(const KEY_ENTRY *begin, const KEY_ENTRY *end, int toolkit_key)
{
    for (const KEY_ENTRY *entry = begin; entry != end; ++entry)
        if (entry->toolkit_key == toolkit_key)
            return entry->virtual_key;
    return 0;
}

}  // namespace

int virtual_key_of(int toolkit_key, bool keypad)
{
    if (keypad) {
        // Keypad digits are offsets from VK_NUMPAD0, so keypad 7 gives VK_NUMPAD0 + 7.
        if (toolkit_key >= Qt::Key_0 && toolkit_key <= Qt::Key_9)
            return OSW::VK_NUMPAD0 + (toolkit_key - Qt::Key_0);
        // A keypad key missing from KEYPAD_KEYS falls through to the main-keyboard rules below.
        if (int key = find(std::begin(KEYPAD_KEYS), std::end(KEYPAD_KEYS), toolkit_key))
            return key;
    }
    if (toolkit_key >= Qt::Key_A && toolkit_key <= Qt::Key_Z)
        return toolkit_key;  // the toolkit and the virtual keys share the upper-case codes
    if (toolkit_key >= Qt::Key_0 && toolkit_key <= Qt::Key_9)
        return toolkit_key;
    // Only F1 to F12 are mapped by offset, so F3 gives VK_F1 + 2; F13 and above are not in
    // NAMED_KEYS either and give 0.
    if (toolkit_key >= Qt::Key_F1 && toolkit_key <= Qt::Key_F12)
        return OSW::VK_F1 + (toolkit_key - Qt::Key_F1);
    return find(std::begin(NAMED_KEYS), std::end(NAMED_KEYS), toolkit_key);
}
