// The toolkit's keys to the virtual-key codes the framework tests.
#include <gtest/gtest.h>

#include <Qt>

#include "window/key_translation.h"
#include "window/osw_messages.h"

namespace {

// The expected code is a plain number, so a wrong mapping shows up as a number mismatch rather
// than a symbol mismatch.
struct KEY_CASE {
    int toolkit_key;
    bool keypad;
    int virtual_key;
};

// The keypad flag changes some answers: keypad Plus, Minus and 5 give 0x6B, 0x6D and 0x65, while
// the main Plus and Minus give 0xBB and 0xBD. Keypad Home stays 0x24. Shifted symbols map to the
// key they sit on (Exclam to '1', ParenRight to '0', Underscore to 0xBD), and keys with no mapping
// give 0.
TEST(KeyTranslation, MapsEveryKeyTheFrameworkUses)
{
    const KEY_CASE cases[] = {
        {Qt::Key_PageUp, false, 0x21},    {Qt::Key_PageDown, false, 0x22}, {Qt::Key_End, false, 0x23},
        {Qt::Key_Home, false, 0x24},      {Qt::Key_Left, false, 0x25},     {Qt::Key_Up, false, 0x26},
        {Qt::Key_Right, false, 0x27},     {Qt::Key_Down, false, 0x28},     {Qt::Key_Insert, false, 0x2D},
        {Qt::Key_Delete, false, 0x2E},    {Qt::Key_Plus, true, 0x6B},      {Qt::Key_Minus, true, 0x6D},
        {Qt::Key_F1, false, 0x70},        {Qt::Key_F12, false, 0x7B},      {Qt::Key_ScrollLock, false, 0x91},
        {Qt::Key_Equal, false, 0xBB},     {Qt::Key_Plus, false, 0xBB},     {Qt::Key_Minus, false, 0xBD},
        {Qt::Key_Underscore, false, 0xBD}, {Qt::Key_A, false, 'A'},        {Qt::Key_Z, false, 'Z'},
        {Qt::Key_0, false, '0'},          {Qt::Key_9, false, '9'},         {Qt::Key_Exclam, false, '1'},
        {Qt::Key_ParenRight, false, '0'}, {Qt::Key_Return, false, 13},     {Qt::Key_Enter, true, 13},
        {Qt::Key_Backspace, false, 8},    {Qt::Key_Escape, false, 27},     {Qt::Key_Tab, false, 9},
        {Qt::Key_Alt, false, 18},         {Qt::Key_Shift, false, 16},      {Qt::Key_Control, false, 17},
        {Qt::Key_5, true, 0x65},          {Qt::Key_Home, true, 0x24},      {Qt::Key_Space, false, 0x20},
        {Qt::Key_unknown, false, 0},      {Qt::Key_VolumeUp, false, 0},
    };
    for (const KEY_CASE &c : cases)
        EXPECT_EQ(virtual_key_of(c.toolkit_key, c.keypad), c.virtual_key)
            << std::hex << "key 0x" << c.toolkit_key << (c.keypad ? " (keypad)" : "");
}

}  // namespace
