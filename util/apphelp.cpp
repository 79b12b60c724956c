// The parts of apphelp that need no toolkit: placement arithmetic, process start, thread names.
#include "util/apphelp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char **environ;

SCREEN_POINT centered_position(int width, int height, const SCREEN_AREA &reference,
                               const SCREEN_AREA &virtual_screen)
{
    // The window is clamped to the virtual screen's left and top edges first, and otherwise to one
    // pixel inside its right and bottom edges: a 400-wide window over a 300-wide reference at left
    // 0 starts at -50 and is moved to left 0.
    SCREEN_POINT point{reference.left + (reference.width - width) / 2,
                       reference.top + (reference.height - height) / 2};
    if (point.x < virtual_screen.left)
        point.x = virtual_screen.left;
    else if (point.x + width > virtual_screen.left + virtual_screen.width - 1)
        point.x = virtual_screen.left + virtual_screen.width - 1 - width;
    if (point.y < virtual_screen.top)
        point.y = virtual_screen.top;
    else if (point.y + height > virtual_screen.top + virtual_screen.height - 1)
        point.y = virtual_screen.top + virtual_screen.height - 1 - height;
    return point;
}

namespace {

int wait_for(pid_t pid)
{
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

bool start_process(const std::vector<std::string> &arguments, PROCESS_WAIT wait, int *error_code)
{
    std::string command_line;
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        // The joined line is only printed; arguments containing spaces are not quoted in it.
        command_line += (command_line.empty() ? "" : " ") + argument;
        // posix_spawnp takes char pointers; they point into arguments, which outlives the call.
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::printf("Exec(%s)\n", command_line.c_str());
    std::fflush(stdout);

    pid_t pid = 0;
    // An empty argument list is reported as ENOENT without trying to start anything.
    int result = arguments.empty() ? ENOENT
                                    : posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error_code != nullptr)
        *error_code = result;
    if (result != 0)
        return false;
    if (wait == PROCESS_WAIT::UNTIL_EXIT)
        wait_for(pid);
    else
        std::thread([pid] { wait_for(pid); }).detach();  // no zombie is left behind
    return true;
}

void name_thread(const char *name, long thread_id)
{
    // Linux keeps at most 15 characters of a thread name plus the terminator; snprintf cuts longer
    // names to fit.
    char short_name[16];
    std::snprintf(short_name, sizeof short_name, "%s", name ? name : "");
    if (thread_id == -1) {
        pthread_setname_np(pthread_self(), short_name);
        return;
    }
    char path[64];
    // Another thread is renamed by writing its comm file; if the file cannot be opened, the name
    // stays unchanged.
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", thread_id);
    if (std::FILE *comm = std::fopen(path, "w")) {
        std::fputs(short_name, comm);
        std::fclose(comm);
    }
}
