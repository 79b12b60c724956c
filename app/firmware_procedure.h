// FIRMWARE_PROCEDURE: one run of Update firmware or Verify firmware on the main thread, called
// from the main loop (never from inside a frame, since it pumps the framework itself).
//
// It picks the HEX file (or takes the watched one), checks the file name against the device's
// filter, works out the plan of the device file's strings for that file and loads the HEX files
// the plan will program, then carries the plan out: directives talk to the instrument, each
// library run disconnects it, calls the bootloader library and reconnects. The firmware
// operation counter stays raised throughout, so no user action, no other procedure and no
// disconnect strings interfere.
#pragma once

#include <string>

#include "app/firmware/firmware_plan.h"

class KORVEX;
struct DEVICE_ENTRY;
struct BUILTIN_ACTION_ENTRY;

class FIRMWARE_PROCEDURE {
public:
    enum class KIND { UPDATE, VERIFY };

    FIRMWARE_PROCEDURE(KORVEX &app, KIND kind) : app_(app), kind_(kind) {}

    // False when the procedure could not start or failed on the way; true once it ran to its
    // report (including the "not compatible" report of a file no string applies to).
    bool run();

private:
    bool choose_file(std::string &path);
    bool carry_out(const FIRMWARE_PLAN &plan);
    bool run_library(const FIRMWARE_STEP &step, bool reconnect_after);
    void wait_ms(int milliseconds);
    void refresh_and_poll();
    void report_incompatible();
    void refuse(const std::string &message);
    FIRMWARE_CONTEXT context_now() const;
    const char *operation_text() const;

    KORVEX &app_;
    KIND kind_;
    const DEVICE_ENTRY *device_ = nullptr;
    std::string port_text_;
    std::string hex_path_;
    bool check_ = false; // LPC "-check" run
    int saved_key_ = 0;
};
