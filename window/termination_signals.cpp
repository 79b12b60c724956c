// Termination signals (SIGTERM from a session manager or kill, SIGINT from the terminal,
// SIGHUP when the terminal goes away) close the program the way the window's close does, so
// the connection ends properly and the settings are saved. The handler only writes a byte to
// a pipe; the main thread reads it like any watched descriptor and sends the close message.
// A second signal ends the process at once, for a program that cannot close.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "window/osw_layer.h"

namespace OSW {

namespace {

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t signal_seen = 0;

void on_signal(int number)
{
    if (signal_seen != 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signal_seen = 1;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
}

uint32_t on_signal_pipe(int fd, void *)
{
    char numbers[16];
    ssize_t count = read(fd, numbers, sizeof numbers);
    if (count > 0 && layer().window != nullptr) {
        say("OSW: Signal %d received, closing\n", numbers[0]);
        window_procedure(layer().window, WM_CLOSE, 0, 0);
    }
    return 0;
}

}  // namespace

bool close_on_termination_signals()
{
    if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    if (!watch_descriptor(signal_pipe[0], on_signal_pipe, nullptr))
        return false;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
    return true;
}

}  // namespace OSW
