// IN_PROCESS_KORVEX: the application object in the test's own process, with folders of its
// own and a simulated instrument on a pseudo-terminal that the application lists and connects
// to. The option store is filled once per process, as in the program, so a test suite makes
// one in its SetUpTestSuite and shares it; the destructor ends the application, the simulator
// and the folders.
#pragma once

#include <string>
#include <vector>

#include "app/korvex.h"
#include "tests/support/simulator_process.h"

class IN_PROCESS_KORVEX {
public:
    IN_PROCESS_KORVEX() = default;
    ~IN_PROCESS_KORVEX();
    IN_PROCESS_KORVEX(const IN_PROCESS_KORVEX &) = delete;
    IN_PROCESS_KORVEX &operator=(const IN_PROCESS_KORVEX &) = delete;

    // The folders (/tmp/korvex-<tag>-XXXXXX, which become the configuration and data homes)
    // and the simulator; false with error set when either fails.
    bool prepare(const char *tag, std::string &error);
    // The framework and the application, given "-ports=<the pty>", "-xmlpath=<data>" and
    // options, with the pty as the port to connect to.
    bool start(const std::vector<std::string> &options, std::string &error);

    const std::string &home() const { return home_; }
    const std::string &link() const { return link_; }
    SIMULATOR_PROCESS &simulator() { return simulator_; }
    BV::CORE &core() { return *core_; }
    KORVEX &app() { return *app_; }

private:
    std::string home_;
    std::string link_;
    SIMULATOR_PROCESS simulator_;
    std::vector<std::string> arguments_;  // the application keeps pointers into them
    BV::CORE *core_ = nullptr;
    KORVEX *app_ = nullptr;
};
