// The program entry: start the framework with the program's identity, create the one KORVEX
// application, and run the main loop that also serves the firmware requests outside frames.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "app/command_line_info.h"
#include "app/firmware_requests.h"
#include "app/korvex.h"
#include "app/shared_fonts.h"
#include "framework/BV_core.h"
#include "korvex_version.h"
#include "util/settings.h"

namespace {

constexpr int ICON_RESOURCE = 52;
constexpr uint32_t START_FLAGS = BV::CORE::FLAG_BANNER | BV::CORE::FLAG_LOG_LEVEL_3;

// The application object, or null when it could not be made or the framework refused it.
KORVEX *create_application(BV::CORE &core, int argc, const char *const *argv)
{
    KORVEX *app = new (std::nothrow) KORVEX(argc, argv);
    if (app == nullptr)
        return nullptr;
    if (!app->constructed || !core.attach(app)) {
        delete app;
        return nullptr;
    }
    return app;
}

void run_main_loop(BV::CORE &core, KORVEX *app)
{
    FIRMWARE_REQUESTS &requests = firmware_requests();
    while (core.poll()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (core.close_requested() || app == nullptr)
            continue;
        // Cleared first: a request made while a procedure pumps the framework is served later.
        if (requests.pending_update) {
            requests.pending_update = false;
            app->update_firmware();
        }
        if (requests.pending_verify) {
            requests.pending_verify = false;
            app->verify_firmware();
        }
    }
}

// The exit status when the arguments ask only for information or no display can be reached;
// -1 when the program goes on to open its window.
int answer_before_window(int argc, const char *const *argv)
{
    switch (info_request(argc, argv)) {
    case INFO_REQUEST::HELP:
        std::fputs(help_text().c_str(), stdout);
        return 0;
    case INFO_REQUEST::VERSION:
        std::fputs(version_text().c_str(), stdout);
        return 0;
    case INFO_REQUEST::NONE:
        break;
    }
    if (!display_available(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                           std::getenv("QT_QPA_PLATFORM"))) {
        std::fputs(NO_DISPLAY_TEXT, stderr);
        return 1;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Standard output is the diagnostic channel; a line shows as soon as it is complete, also
    // when it goes to a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (int status = answer_before_window(argc, argv); status >= 0)
        return status;
    // What the original built by static construction, in its order: the stores with every
    // setting and option, then the shared fonts.
    register_settings();
    shared_fonts();

    auto core = std::make_unique<BV::CORE>();
    core->set_min_window_size(800, 600);
    int exit_code = 1;
    if (core->startup(nullptr, ICON_RESOURCE, "Quendris", "Korvex", KORVEX_VERSION, START_FLAGS)) {
        shared_fonts().size_all();
        KORVEX *app = create_application(*core, argc, argv);
        run_main_loop(*core, app);
        exit_code = 0;
    }
    shared_fonts().release_all(); // the toolkit goes with the CORE
    core.reset();                 // shuts down first when needed; destroys the application
    return exit_code;
}
