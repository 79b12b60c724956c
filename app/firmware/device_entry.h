// DEVICE_ENTRY: what the device file says about one instrument model. The limits below are
// what the rest of the program relies on (button slots, argument building, the hardware
// thread's connect strings); the loader enforces them, so readers never check again.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace device_limits {
constexpr int BUILTIN_ACTIONS = 4;
constexpr int USER_ACTIONS = 32;
constexpr int STRINGS_PER_ACTION = 256;
constexpr size_t TEXT_LENGTH = 255; // every stored text is cut to this many bytes
} // namespace device_limits

// Index into DEVICE_ENTRY::builtin, in the file's documented order.
enum class BUILTIN_ACTION { CONNECT = 0, DISCONNECT = 1, PROGRAM = 2, VERIFY = 3 };

struct DEVICE_STRING {
    std::string value;
    std::string filename_contains; // only stored for the built-in actions
};

struct BUILTIN_ACTION_ENTRY {
    std::vector<DEVICE_STRING> strings;
    // Attributes of the program and verify actions; empty for connect and disconnect.
    std::string help;
    std::string filename_contains;
    std::string time_estimate;

    // A built-in action counts as defined once it holds a string.
    bool defined() const { return !strings.empty(); }
};

struct USER_ACTION_ENTRY {
    std::string name;
    std::string help;
    std::string trigger;
    std::string theme;
    std::string cr;
    std::string confirm;
    std::vector<std::string> strings;
};

struct DEVICE_ENTRY {
    std::string key; // the name-contains text
    bool is_stm32 = false;
    bool generic = false; // generic="yes": any SCPI instrument that no other entry names
    std::vector<USER_ACTION_ENTRY> user_actions;

    // A built-in action the file does not give reads as an empty (undefined) one.
    const BUILTIN_ACTION_ENTRY &action(BUILTIN_ACTION which) const;
    // Makes the action on first use.
    BUILTIN_ACTION_ENTRY &action(BUILTIN_ACTION which);

private:
    // Made only for the actions a model defines: a file of many models stays small in memory.
    std::array<std::unique_ptr<BUILTIN_ACTION_ENTRY>, device_limits::BUILTIN_ACTIONS> builtin_;
};
