/*
 * Tests the parts of apphelp that need no toolkit. centered_position is checked on screen areas,
 * including clamping, start_process on running a program without a shell with and without waiting,
 * and name_thread on naming this thread or another by its kernel id.
 */
#include "util/apphelp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Example: a 400-wide dialog over a reference at x = 100 with width 1000 gets x = 100 + (1000 -
// 400) / 2 = 400. A 401-wide dialog over 0..100 gets (100 - 401) / 2 = -150, because integer
// division rounds toward zero. The last case gives -1000 + (1000 - 300) / 2 = -650 and 100 + (600
// - 200) / 2 = 300.
TEST(CenteredPosition, CentresOverTheReferenceAndStaysOnTheVirtualScreen)
{
    const SCREEN_AREA screen{0, 0, 1920, 1080};
    struct CASE {
        int width, height;
        SCREEN_AREA reference;
        SCREEN_AREA virtual_screen;
        int x, y;
    } cases[] = {
        {400, 300, {100, 100, 1000, 500}, screen, 400, 200},   // dialog over x = 100..1100
        {400, 300, {1700, 0, 400, 300}, screen, 1519, 0},      // right edge one pixel inside
        {400, 300, {-500, -400, 100, 100}, screen, 0, 0},      // clamped to the left and top
        {400, 300, {0, 900, 400, 400}, screen, 0, 779},        // bottom edge one pixel inside
        {401, 301, {0, 0, 100, 100}, {-1920, 0, 3840, 1080}, -150, 0},  // toward zero
        {300, 200, {-1000, 100, 1000, 600}, {-1920, 0, 3840, 1080}, -650, 300},
    };
    for (const CASE &c : cases) {
        SCREEN_POINT p = centered_position(c.width, c.height, c.reference, c.virtual_screen);
        EXPECT_EQ(p.x, c.x) << c.reference.left;
        EXPECT_EQ(p.y, c.y) << c.reference.top;
    }
}

// The printed line shows start_process announcing the program and its arguments, joined by spaces,
// on standard output.
TEST(StartProcess, RunsAProgramWithoutAShellAndWaits)
{
    fs::path marker = fs::temp_directory_path() / ("start_process_" + std::to_string(getpid()));
    int error = -1;
    // A file name with shell characters arrives intact because no shell sees it.
    std::string name = marker.string() + " ;$(x)";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(start_process({"touch", name}, PROCESS_WAIT::UNTIL_EXIT, &error));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(printed, "Exec(touch " + name + ")\n");
    EXPECT_TRUE(fs::exists(name));
    fs::remove(name);
}

TEST(StartProcess, ReportsAProgramThatCannotStart)
{
    int error = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(start_process({"korvex-no-such-program-xyz"}, PROCESS_WAIT::NO, &error));
    // An empty argument list is refused, and a null error pointer is accepted.
    EXPECT_FALSE(start_process({}, PROCESS_WAIT::NO, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, ENOENT);
}

TEST(StartProcess, DoesNotWaitWhenNotAskedAndLeavesNoZombie)
{
    testing::internal::CaptureStdout();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(start_process({"sleep", "0.2"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    testing::internal::GetCapturedStdout();
    // The background reaper collects it: eventually no child of ours is left to wait for.
    bool reaped = false;
    // waitpid(-1) failing with ECHILD means no child is left, so the sleep was reaped elsewhere.
    // This is tried for up to about five seconds.
    for (int i = 0; i < 100 && !reaped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        errno = 0;
        reaped = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    }
    EXPECT_TRUE(reaped);
}

TEST(NameThread, NamesTheCallingThreadOrAnother)
{
    std::thread([] {
        name_thread("HW thread");
        char name[16] = "";
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "HW thread");
        // Thread names hold at most 15 bytes plus the null, so the longer name is cut to its first
        // 15 bytes.
        name_thread("a name longer than fifteen");
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "a name longer t");
    }).join();

    std::atomic<long> tid{0};
    // The worker publishes its kernel thread id through the atomic and sleeps 300 ms, so it is
    // still alive while it is named and read.
    std::thread worker([&tid] {
        tid = syscall(SYS_gettid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    name_thread("worker", tid);
    char name[16] = "";
    pthread_getname_np(worker.native_handle(), name, sizeof name);
    EXPECT_STREQ(name, "worker");
    worker.join();
}

}  // namespace
