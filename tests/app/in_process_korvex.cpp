/*
 * Runs the application inside the test process. prepare makes private folders and a
 * pseudo-terminal simulator, and must come first, because start uses the link path it sets. start
 * then brings up the framework and the application pointed at both. The destructor tears
 * everything down.
 */
#include "tests/app/in_process_korvex.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/shared_fonts.h"
#include "util/settings.h"

IN_PROCESS_KORVEX::~IN_PROCESS_KORVEX()
{
    if (core_ != nullptr) {
        // Fonts are released while the core still exists, since start sized them only after the
        // core had started.
        shared_fonts().release_all();
        delete core_; // destroys the application, which closes the connection
    }
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

bool IN_PROCESS_KORVEX::prepare(const char *tag, std::string &error)
{
    std::string pattern = std::string("/tmp/korvex-") + tag + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern ends up as the name of the folder it
    // created.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "no temporary folder";
        return false;
    }
    home_ = pattern;
    // setenv changes the whole test process, so every later settings path resolves under this
    // folder.
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    link_ = simulator_.temp_path("kvx");
    if (!simulator_.start({"--pty", link_})) {
        error = simulator_.last_error();
        return false;
    }
    return true;
}

bool IN_PROCESS_KORVEX::start(const std::vector<std::string> &options, std::string &error)
{
    register_settings();
    core_ = new BV::CORE;
    if (!core_->startup(nullptr, 52, "Quendris", "Korvex", "1.41", 3)) {
        error = "the framework did not start";
        return false;
    }
    shared_fonts().size_all();
    // snprintf cuts the link to KV_STRING_SIZE, so a longer path would be connected truncated.
    std::snprintf(global_settings().user_connect_port, KV_STRING_SIZE, "%s", link_.c_str());
    global_settings().user_disconnect_port[0] = 0;
    arguments_ = {"korvex", "-ports=" + link_, "-xmlpath=" KORVEX_SOURCE_DIR "/data/"};
    arguments_.insert(arguments_.end(), options.begin(), options.end());
    std::vector<const char *> argv;
    for (const std::string &argument : arguments_)
        argv.push_back(argument.c_str());
    // argv points into arguments_, which therefore must outlive the application and never be
    // changed.
    app_ = new KORVEX(static_cast<int>(argv.size()), argv.data());
    if (!core_->attach(app_)) {
        error = "the application was not attached";
        return false;
    }
    return true;
}
