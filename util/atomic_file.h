// Replacing a file as a whole: the new contents go to a temporary file beside the real one and
// are renamed over it only once they are complete, so a crash or a full disk while writing
// never loses the previous file.
//
// The temporary file is named after the target, the writing process's id and a random part
// ("<name>.<pid>.XXXXXX"), so that a later writer can tell a leftover of a process that died
// while saving from the work of another instance that is saving right now.
#pragma once

#include <cstdio>
#include <string>

class ATOMIC_FILE {
public:
    ATOMIC_FILE() = default;
    ATOMIC_FILE(const ATOMIC_FILE &) = delete;
    ATOMIC_FILE &operator=(const ATOMIC_FILE &) = delete;
    // An unfinished file is abandoned: the temporary file is closed and removed.
    ~ATOMIC_FILE();

    // Starts the replacement of path. A symbolic link is followed, so the link stays and its
    // target gets the new contents. False when the file exists but may not be written (its
    // owner made it read-only) or no temporary file can be made in its folder.
    bool open(const std::string &path);
    std::FILE *stream() const { return out_; }
    // Flushes the contents to the disk and closes the temporary file; false on a write error.
    bool finish();
    // Renames the finished temporary file over the target; false when that fails.
    bool replace();

    // The file a path names once its symbolic links are followed (the path itself when it
    // names no link; a dangling link names its missing target).
    static std::string resolve_links(const std::string &path);

private:
    void abandon();

    std::string target_;
    std::string temporary_;
    std::FILE *out_ = nullptr;
};
