#include "framework/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace BV {

static void set_text(FOLDERS::TEXT &target, const std::string &text)
{
    std::snprintf(target.data(), target.size(), "%s", text.c_str());
}

static std::string with_slash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

static std::string home_folder()
{
    const char *home = std::getenv("HOME");
    return with_slash(home != nullptr ? home : "");
}

// Creates every missing component of a folder path (errors, an existing folder among them,
// are left to the first use of the folder).
static void make_folders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
}

// An XDG variable when it holds an absolute path, else the fallback below the home folder.
static std::string xdg_folder(const char *variable, const char *below_home)
{
    const char *value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return with_slash(value);
    return with_slash(home_folder() + below_home);
}

static std::string program_folder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "./";
    path[length] = 0;
    char *last_slash = std::strrchr(path, '/');
    if (last_slash == nullptr)
        return "./";
    last_slash[1] = 0;
    return path;
}

static std::string current_folder()
{
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr)
        return "";
    return with_slash(path);
}

// base + name + "/", created when asked; an empty name skips the level (base itself).
static std::string level(const std::string &base, const char *name, bool create)
{
    if (name == nullptr || name[0] == 0)
        return base;
    std::string folder = base + name + "/";
    if (create)
        mkdir(folder.c_str(), 0755);  // an existing folder is fine
    return folder;
}

void FOLDERS::fill(const char *company_name, const char *product_name)
{
    set_text(company, company_name ? company_name : "");
    set_text(product, product_name ? product_name : "");
    std::string initial = current_folder();
    std::string exe = program_folder();
    set_text(InitCWD, initial);
    set_text(AppExe, exe);

    std::string documents = xdg_folder("XDG_DOCUMENTS_DIR", "Documents");
    set_text(Desktop, xdg_folder("XDG_DESKTOP_DIR", "Desktop"));

    std::string config = xdg_folder("XDG_CONFIG_HOME", ".config");
    std::string data = xdg_folder("XDG_DATA_HOME", ".local/share");
    make_folders(config);
    make_folders(data);
    std::string company_data = level(data, company.data(), true);
    set_text(VCDATA, company_data);
    set_text(COMDATA, level(company_data, product.data(), true));
    std::string company_docs = level(documents, company.data(), false);
    set_text(VCDOCS, company_docs);
    set_text(COMDOCS, level(company_docs, product.data(), false));
    std::string company_config = level(config, company.data(), true);
    set_text(VLDATA, company_config);
    set_text(LOCDATA, level(company_config, product.data(), true));

    // The data files travel with the program (build tree and installation alike); the start
    // folder stays the working folder.
    set_text(ProgData, exe + "../share/korvex/");
    set_text(DocsCWD, initial);
}

}  // namespace BV
