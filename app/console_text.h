// The console's colour escapes: ESC followed by one selector character colours the rest of a
// line up to the next escape. A line starts green when its first character is '$' (NMEA
// sentences) and white otherwise. ESC followed by anything else is not an escape: from there
// on the line is shown exactly as it came, later escapes included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console_colour {
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t LIGHT_BLUE = 0xFF7878FF;
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t GREY = 0xFF9E9E9E;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t YELLOW = 0xFFFFFF00;
} // namespace console_colour

constexpr char CONSOLE_ESCAPE = '\33';

struct CONSOLE_SEGMENT {
    std::string text;
    uint32_t colour;
    bool operator==(const CONSOLE_SEGMENT &) const = default;
};

// The coloured pieces of one console line (at most 511 bytes of it are shown, tabs become
// blanks); empty pieces are left out.
std::vector<CONSOLE_SEGMENT> console_segments(std::string_view line);
