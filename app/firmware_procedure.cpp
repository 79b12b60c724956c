/*
 * Carries out Update firmware or Verify firmware on the main thread. run gathers the device's
 * action and the HEX file, and saves the port name, connected key, HEX path and check flag. It
 * then builds the plan and checks its HEX files before anything is sent, and only then raises the
 * panel's firmware operation counter and hands the plan to carry_out. carry_out runs the steps in
 * order, and run_library handles each library run: disconnect, call the runner and, when steps
 * follow, reconnect with the saved key. context_now rebuilds the context on every call from the
 * saved fields and the panel's current baud.
 */
#include "app/firmware_procedure.h"

#include <chrono>
#include <thread>

#include "util/text_match.h"
#include "app/firmware/hex_file_check.h"
#include "app/firmware_requests.h"
#include "app/korvex.h"
#include "util/apphelp.h"
#include "util/settings.h"
#include "util/timeutil.h"

namespace {

constexpr int VK_SHIFT = 0x10;
constexpr const char *INCOMPATIBLE = ".HEX file does not appear to be compatible with the attached device";
constexpr const char *HEX_FILTERS = "Firmware files (*.HEX)\0*.HEX\0All files (*.*)\0*.*\0";

BV::CORE &core()
{
    return *BV::global_core;
}

} // namespace

const char *FIRMWARE_PROCEDURE::operation_text() const
{
    return kind_ == KIND::UPDATE ? "Updating firmware: please do not disconnect until operation complete"
                                 : "Verifying firmware: please do not disconnect until operation complete";
}

bool FIRMWARE_PROCEDURE::run()
{
    // A close meanwhile waits: a run cut short leaves the instrument in its bootloader.
    BV::WORK_SCOPE work("the firmware operation");
    CONNECTION_PANEL &panel = app_.panel();
    if (!app_.is_ready())
        return false;
    PORT_RECORD *record = panel.current_record();
    device_ = app_.current_device_entry();
    if (record == nullptr || device_ == nullptr)
        return false;
    const BUILTIN_ACTION_ENTRY &action =
        device_->action(kind_ == KIND::UPDATE ? BUILTIN_ACTION::PROGRAM : BUILTIN_ACTION::VERIFY);
    if (!action.defined())
        return false;
    // Read before the file dialog, so the Shift state when the command starts decides the "-check"
    // run.
    bool shift_at_start = core().key_down(VK_SHIFT);

    std::string path;
    if (!choose_file(path))
        return false;
    std::string file_name(hex_file_name(path));
    core().set_cursor(OSW::CURSOR::ARROW);
    // Development mode skips only this test; the string filters still decide below, and a file
    // that no string applies to ends in report_incompatible.
    if (!app_.development_mode() && !file_name_compatible(action.filename_contains, file_name)) {
        core().show_alert("%s", INCOMPATIBLE);
        return false;
    }

    core().show_status("Please wait . . .");
    app_.runner_refresh();
    OSW::CURSOR previous = core().set_cursor(OSW::CURSOR::WAIT);
    // Saved before any run disconnects, so every reconnection returns to this same connection.
    saved_key_ = panel.connected_key();
    port_text_ = record->name;

    hex_path_ = path;
    // The "-check" run needs all five: an update, Shift held at the start, development mode, an
    // identification containing "KITE" and a device that is not STM32.
    check_ = kind_ == KIND::UPDATE && shift_at_start && app_.development_mode() &&
             contains_nocase(panel.identification_copy(), "KITE") && !device_->is_stm32;
    FIRMWARE_PLAN plan = plan_firmware(action.strings, context_now());
    std::string hex_message;
    // A plan error is reported in preference to a HEX load error. Either one ends the procedure
    // before the counter is raised or anything reaches the instrument.
    if (!plan.error.empty() || !check_hex_files(plan, context_now(), device_->is_stm32, hex_message)) {
        refuse(plan.error.empty() ? hex_message : plan.error);
        core().set_cursor(previous);
        return false;
    }

    // Raised only around carry_out, and lowered whatever its outcome.
    ++panel.firmware_operations;
    core().show_alert_quiet("%s", operation_text());
    if (!action.time_estimate.empty())
        app_.print("\n\33!%s %s\n", operation_text(), action.time_estimate.c_str());
    app_.runner_refresh();
    bool carried_out = carry_out(plan);
    --panel.firmware_operations;
    if (!carried_out) {
        core().set_cursor(previous);
        return false;
    }
    // something_done is false only when no string applied, which means the plan has no steps; the
    // file is then reported incompatible, yet run still returns true.
    if (plan.something_done) {
        panel.connect(saved_key_);
        app_.receive_queue().clear();
        const char *done = kind_ == KIND::UPDATE ? "Update operation complete" : "Verification successful";
        app_.print("\n\33$%s\n\n", done);
        core().show_status("%s", done);
    } else {
        report_incompatible();
    }
    core().set_cursor(previous);
    return true;
}

bool FIRMWARE_PROCEDURE::choose_file(std::string &path)
{
    FIRMWARE_REQUESTS &requests = firmware_requests();
    const char *watch = program_options().watch;
    // The watch request is used once: the flag is cleared, and the file time is recorded (-1 when
    // file_time_us gives 0) whether or not the file is flashed.
    if (kind_ == KIND::UPDATE && watch[0] != 0 && requests.update_from_watch) {
        requests.update_from_watch = false;
        int64_t time = file_time_us(watch);
        app_.watch_last_time_us = time == 0 ? -1 : time;
        // Shift held right now means: take this version as seen, do not flash it.
        if (core().key_down(VK_SHIFT))
            return false;
        path = watch;
        return true;
    }
    char chosen[FILE_PATH_SIZE] = "";
    const char *title = kind_ == KIND::UPDATE ? "Select .HEX file to upload" : "Select .HEX file to verify";
    // A cancelled dialog shows "Aborted" and ends the procedure.
    if (!open_file_dialog(nullptr, chosen, title, HEX_FILTERS)) {
        core().show_alert_quiet("Aborted");
        return false;
    }
    path = chosen;
    return true;
}

bool FIRMWARE_PROCEDURE::carry_out(const FIRMWARE_PLAN &plan)
{
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        const FIRMWARE_STEP &step = plan.steps[i];
        switch (step.kind) {
        case FIRMWARE_STEP_KIND::RUN:
            // A run that a directive follows reconnects at once, so the directive can talk to
            // the instrument; the last run leaves the reconnection to the end of the procedure.
            if (!run_library(step, i + 1 < plan.steps.size()))
                return false;
            break;
        case FIRMWARE_STEP_KIND::MSWAIT:
            app_.print("Delay %d ms\n", step.milliseconds);
            core().show_status("Please wait . . .");
            app_.runner_refresh();
            core().poll();
            wait_ms(step.milliseconds);
            break;
        case FIRMWARE_STEP_KIND::XMIT:
            // A failed command ends the plan at once, and no later step is carried out.
            if (!app_.send_command(step.text.c_str(), 5000, true, true))
                return false;
            refresh_and_poll();
            break;
        case FIRMWARE_STEP_KIND::RED:
            app_.print(" \n\33!%s\n", step.text.c_str());
            refresh_and_poll();
            break;
        }
    }
    return true;
}

bool FIRMWARE_PROCEDURE::run_library(const FIRMWARE_STEP &step, bool reconnect_after)
{
    CONNECTION_PANEL &panel = app_.panel();
    // The "$" values are taken now, before the disconnect: "$baud" is the rate of the
    // connection this run interrupts, which a run before it may have changed.
    std::vector<std::string> arguments = resolve_arguments(step, context_now());
    // Only a live connection is disconnected; the identification copy is cleared either way.
    if (panel.connected_key() != 0)
        panel.disconnect(true);
    panel.clear_identification_copy();
    int total_seconds = 0;
    if (!app_.runner().run(*device_, port_text_, arguments, step.postdelay_s, step.force_serflash, &total_seconds))
        return false;
    if (reconnect_after) {
        panel.connect(saved_key_);
        app_.receive_queue().clear();
    }
    return true;
}

void FIRMWARE_PROCEDURE::wait_ms(int milliseconds)
{
    // Waits in whole 100 ms turns and polls after each, so 250 ms gives two turns (200 ms) and
    // anything under 100 ms gives none.
    for (int i = 0; i < milliseconds / 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        core().poll();
    }
}

void FIRMWARE_PROCEDURE::refresh_and_poll()
{
    app_.runner_refresh();
    core().poll();
}

FIRMWARE_CONTEXT FIRMWARE_PROCEDURE::context_now() const
{
    FIRMWARE_CONTEXT context;
    context.hex_path = hex_path_;
    context.port = port_text_;
    // Read from the panel on every call, so a context taken later sees a rate that an earlier run
    // changed.
    context.baud = static_cast<int>(app_.panel().current_baud());
    context.check = check_;
    return context;
}

void FIRMWARE_PROCEDURE::refuse(const std::string &message)
{
    core().show_alert("%s", message.c_str());
    app_.print("\n\33~%s\n\n", message.c_str());
}

void FIRMWARE_PROCEDURE::report_incompatible()
{
    core().show_alert("%s", INCOMPATIBLE);
    app_.print("\n\33~%s\n\n", INCOMPATIBLE);
}
