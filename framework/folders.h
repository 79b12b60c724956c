// BV::FOLDERS: the well-known folders of the program, filled once at startup. Every folder
// entry ends with '/'; texts are at most 259 characters.
//
//   AppExe    folder of the program file ("./" when it cannot be determined)
//   DocsCWD   the working folder the program uses (the start folder)
//   ProgData  the installed data folder, <AppExe>/../share/korvex/
//   InitCWD   the current folder at startup
//   VLDATA    $XDG_CONFIG_HOME/<company>/  (default ~/.config)   LOCDATA  VLDATA<product>/
//   VCDATA    $XDG_DATA_HOME/<company>/    (default ~/.local/share) COMDATA VCDATA<product>/
//   VCDOCS    <documents>/<company>/                               COMDOCS  VCDOCS<product>/
//   Desktop   $XDG_DESKTOP_DIR, else ~/Desktop
#pragma once

#include <array>
#include <string>

namespace BV {

struct FOLDERS {
    static constexpr int TEXT_SIZE = 260;
    using TEXT = std::array<char, TEXT_SIZE>;

    TEXT AppExe{};
    TEXT DocsCWD{};
    TEXT ProgData{};
    TEXT InitCWD{};
    TEXT VLDATA{};
    TEXT VCDATA{};
    TEXT VCDOCS{};
    TEXT LOCDATA{};
    TEXT COMDATA{};
    TEXT COMDOCS{};
    TEXT Desktop{};
    TEXT company{};
    TEXT product{};

    // Fills every entry from the environment and creates the configuration and data folders
    // (VLDATA, LOCDATA, VCDATA, COMDATA); the documents folders are named but not created.
    void fill(const char *company_name, const char *product_name);
};

}  // namespace BV
