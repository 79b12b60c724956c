#include "util/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links nested deeper than this are a loop; the kernel gives up at the same depth.
constexpr int MAX_LINK_DEPTH = 40;
constexpr size_t RANDOM_PART_LENGTH = 6;

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string name_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id inside a temporary name "<name>.<pid>.XXXXXX" of the file called name, or 0
// when the entry is not such a name.
pid_t writer_of(const char *entry, const std::string &name)
{
    size_t length = std::strlen(entry);
    if (length < name.size() + 3 + RANDOM_PART_LENGTH || name.compare(0, name.size(), entry, name.size()) != 0 ||
        entry[name.size()] != '.' || entry[length - RANDOM_PART_LENGTH - 1] != '.')
        return 0;
    const char *digits = entry + name.size() + 1;
    char *end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (end != entry + length - RANDOM_PART_LENGTH - 1 || end == digits || pid <= 0 || pid > INT_MAX)
        return 0;
    return static_cast<pid_t>(pid);
}

bool process_is_gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes temporary files that writers which no longer run left beside path.
void remove_leftovers(const std::string &path)
{
    std::string folder = folder_of(path);
    std::string name = name_of(path);
    DIR *directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent *entry = readdir(directory)) {
        pid_t writer = writer_of(entry->d_name, name);
        if (writer != 0 && writer != getpid() && process_is_gone(writer))
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

// Whether an existing file may be written. A file without any write permission bit is one the
// user made read-only on purpose; even a superuser's save leaves it alone.
bool writable(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return (info.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

ATOMIC_FILE::~ATOMIC_FILE()
{
    abandon();
}

std::string ATOMIC_FILE::resolve_links(const std::string &path)
{
    std::string current = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0)
            return current;
        target[length] = 0;
        current = target[0] == '/' ? std::string(target) : folder_of(current) + target;
    }
    return current;
}

bool ATOMIC_FILE::open(const std::string &path)
{
    abandon();
    target_ = resolve_links(path);
    if (!writable(target_))
        return false;
    remove_leftovers(target_);
    temporary_ = target_ + "." + std::to_string(getpid()) + ".XXXXXX";
    int fd = mkstemp(temporary_.data());
    if (fd < 0) {
        temporary_.clear();
        return false;
    }
    // The new file keeps the old one's access rights (a new file is the user's alone).
    struct stat old_file;
    if (stat(target_.c_str(), &old_file) == 0)
        fchmod(fd, old_file.st_mode & 07777);
    out_ = fdopen(fd, "w");
    if (out_ == nullptr) {
        close(fd);
        abandon();
        return false;
    }
    return true;
}

bool ATOMIC_FILE::finish()
{
    if (out_ == nullptr)
        return false;
    bool ok = std::fflush(out_) == 0 && fsync(fileno(out_)) == 0;
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    return ok;
}

bool ATOMIC_FILE::replace()
{
    if (out_ != nullptr || temporary_.empty())
        return false;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return false;
    temporary_.clear();
    return true;
}

void ATOMIC_FILE::abandon()
{
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
