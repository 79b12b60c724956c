// BV::WORK_SCOPE: marks long work that keeps the window alive by polling the framework itself
// (a firmware procedure, a played file, an action). A close requested while such work runs
// waits for it: the work completes, and the program then closes from the main loop's own poll
// (CORE::poll), never from a poll inside the work, whose callers would return into destroyed
// objects. Scopes nest; the outermost one names the work. Main thread only.
#pragma once

namespace BV {

class WORK_SCOPE {
public:
    // what names the work in the status line ("the firmware operation"); it must outlive the
    // scope (a literal).
    explicit WORK_SCOPE(const char *what);
    ~WORK_SCOPE();
    WORK_SCOPE(const WORK_SCOPE &) = delete;
    WORK_SCOPE &operator=(const WORK_SCOPE &) = delete;
};

}  // namespace BV
