// The toolkit's key codes to the virtual-key codes of osw_messages.h. Pure table lookups,
// kept apart from the window so they can be tested without one.
#pragma once

// The virtual key of a toolkit key code (keypad: the key came from the numeric keypad);
// 0 when the key has none. Shifted digits of the US layout give their digit, as the key
// itself is meant.
int virtual_key_of(int toolkit_key, bool keypad);
