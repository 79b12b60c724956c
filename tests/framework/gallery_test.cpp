// The gallery program starts the framework offscreen, draws its sections and saves a snapshot.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// environ is handed to posix_spawn, so the child sees the HOME, XDG and QT_QPA_PLATFORM values the
// test sets before running it.
extern char **environ;

namespace {

// Runs the program whose path is arguments[0] with the whole list as argv, waits for it and
// returns its exit status, or -1 when it cannot be spawned or does not exit normally, such as
// after a signal.
int run(std::vector<std::string> arguments)
{
    // The pointers come from the strings in arguments, which is taken by value and outlives the
    // spawn.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(Gallery, SavesASnapshotAndExits)
{
    char folder[] = "/tmp/korvex_gallery_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("HOME", folder, 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string snapshot = std::string(folder) + "/gallery.png";

    EXPECT_EQ(run({KORVEX_BIN_DIR "/bvgallery", "--snapshot", snapshot, "--size", "800x600"}), 0);
    std::ifstream file(snapshot, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(content.size(), 1000u);
    EXPECT_EQ(content.substr(1, 3), "PNG");
    // Width and height of the PNG header: the requested client size at the screen's scale.
    auto big_endian = [&](size_t at) {
        // Assembles a 32-bit big-endian value; a PNG's header holds the width at byte 16 and the
        // height at byte 20.
        return (static_cast<unsigned char>(content[at]) << 24) | (static_cast<unsigned char>(content[at + 1]) << 16) |
               (static_cast<unsigned char>(content[at + 2]) << 8) | static_cast<unsigned char>(content[at + 3]);
    };
    // Cross-multiplied so any scale cancels: a 1600x1200 image gives 1600*600 == 1200*800.
    EXPECT_EQ(big_endian(16) * 600, big_endian(20) * 800);

    // A size with no height is expected to end the program with status 2.
    EXPECT_EQ(run({KORVEX_BIN_DIR "/bvgallery", "--size", "12"}), 2);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
