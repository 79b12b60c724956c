// Why a port cannot be opened, and who may open it: the group only when its members may read
// and write the device, otherwise its owner. The calls run in a child process without the
// privileges that would open any file.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/serflash/serflash_messages.h"

namespace {

// User and group id taken on when the test runs as root, so the child is neither owner nor group
// member.
constexpr uid_t NOBODY = 65534;

// Falls back to the numeric id when the passwd entry is missing. group_name does the same for
// groups.
std::string user_name(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid)
{
    const group *entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// The level-1 texts of an ERASE on the path, as a user that neither owns the file nor belongs
// to its group (nobody, when the test runs as root).
std::vector<std::string> errors_of_erase_without_access(const std::string &path)
{
    // The pipe carries the child's error texts back. Only the forked child drops privileges, so
    // the test process keeps its own.
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        // setgroups drops the supplementary groups first. setgid must precede setuid, because
        // after setuid(NOBODY) the process may no longer change its group. Exit codes 2 and 3 make
        // the parent's status check fail.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(2);
        const SERFLASH_CALL call = call_serflash({path, "115200", "ERASE"});
        for (const SERFLASH_MESSAGE &message : call.messages)
            if (message.level == SERFLASH_MSG_ERROR && write(ends[1], message.text.c_str(), message.text.size() + 1) < 0)
                _exit(3);
        _exit(0);
    }
    // The parent closes its own write end, or read would never see end of file after the child
    // exits.
    close(ends[1]);
    std::string received;
    char buffer[1024];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(count));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> texts;
    // Each text arrived NUL-terminated, so each piece up to a NUL is one level-1 message.
    for (size_t start = 0; start < received.size();) {
        const size_t end = received.find('\0', start);
        texts.push_back(received.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

class OPEN_FAILURE : public testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        char folder[] = "/tmp/serflash-open-XXXXXX";
        // mkdtemp creates the folder with mode 0700. The chmod to 0755 lets the other user reach
        // the file, so the denial comes from the file's own mode.
        ASSERT_NE(mkdtemp(folder), nullptr);
        chmod(folder, 0755);
        path = std::string(folder) + "/ttyFAKE0";
        // Creates the file, owned by the test's user and group, with one byte in it.
        std::ofstream(path).put('x');
    }
    void TearDown() override
    {
        unlink(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    // Returns the file's status, zero-filled if stat fails.
    struct stat status() const
    {
        struct stat information {};
        stat(path.c_str(), &information);
        return information;
    }
};

// Mode 0660 gives the group read and write, so the message names the group. Only root can switch
// to nobody, who belongs to no group.
TEST_F(OPEN_FAILURE, a_group_that_may_read_and_write_is_named)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a user outside the file's group: runs as root only";
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    const std::string group = group_name(status().st_gid);
    EXPECT_EQ(errors_of_erase_without_access(path),
              (std::vector<std::string>{"\nPort '" + path + "' can't be opened\n\n", "Reason: Permission denied\n",
                                        "Members of group '" + group + "' may open " + path +
                                            " (mode 660): add your user to that group (usermod -aG " + group +
                                            " <user>) and log in again\n"}));
}

TEST_F(OPEN_FAILURE, otherwise_only_the_owner_is_named)
{
    // As root, 0640 gives the group read only, so just the owner is named. Otherwise 0000 denies
    // even the test's own user. The expected mode text is the three octal digits.
    ASSERT_EQ(chmod(path.c_str(), geteuid() == 0 ? 0640 : 0000), 0);
    const std::string mode = geteuid() == 0 ? "640" : "000";
    EXPECT_EQ(errors_of_erase_without_access(path),
              (std::vector<std::string>{"\nPort '" + path + "' can't be opened\n\n", "Reason: Permission denied\n",
                                        "Only user '" + user_name(status().st_uid) + "' may open " + path + " (mode " +
                                            mode + ")\n"}));
}

} // namespace
