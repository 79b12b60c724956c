/*
 * Turns a command line into store entries and fills option values into usage text. parse_args
 * builds one ARGUMENT_PARSER per call. It passes each argument in turn to named() when it starts
 * with '-' or '/', and to positional() otherwise; the first failure ends the parse. Named
 * arguments update entries already registered and set KVS_SUPPLIED in their user_value. Positional
 * ones become new string entries numbered by next_. check_groups then judges the flags and marks
 * that walk left behind.
 */
#include "util/parse_args.h"

#include <cctype>
#include <cstring>
#include <glob.h>

namespace {

bool is_switch(char c)
{
    return c == '-' || c == '/';
}

std::string cut(const char *text, size_t length)
{
    return std::string(text, strnlen(text, length));
}

// Appends "\"name\"" to a list separated by ", ", as long as it fits the message buffer.
void append_name(std::string &list, const char *name)
{
    std::string item = (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    // A name that would reach the limit is dropped, yet a later shorter name may still fit, so the
    // list can skip names.
    if (list.size() + item.size() < static_cast<size_t>(ARG_NAME_LIST_SIZE))
        list += item;
}

}  // namespace

std::string substitute_usage(const KVSTORE<KVAL> &store, const char *usage)
{
    if (usage == nullptr)
        return {};
    std::string out;
    if (std::strchr(usage, '$') == nullptr) {
        out = cut(usage, USAGE_TEXT_SIZE - 1);
        return out;
    }
    std::string name;
    bool holding = false;
    // Example: with entry baud holding "115200", "-baud=$ rate" copies "-baud" and holds the name
    // "baud". It then copies '=', replaces '$' by "115200" and gives "-baud=115200 rate". While a
    // name is held, a further '-' or '/' is copied as plain text. A '$' with no name held is kept
    // as it is.
    for (const char *p = usage; *p != 0; ++p) {
        if (!holding && is_switch(*p)) {
            out += *p;
            const char *q = p + 1;
            while (*q != 0 && !std::isspace(static_cast<unsigned char>(*q)) && *q != ':' && *q != '=')
                ++q;
            name = cut(p + 1, std::min<size_t>(q - (p + 1), USAGE_NAME_MAX));
            holding = true;
            out.append(p + 1, q);
            // Leaves p on the name's last character, so the loop's ++p resumes at the delimiter,
            // which the last branch then copies.
            p = q - 1;
        } else if (*p == '$' && holding) {
            if (const KVAL *entry = store.find(name.c_str()); entry && entry->text())
                out += entry->text();
            holding = false;
        } else {
            if (*p == '\n')
                holding = false;
            out += *p;
        }
        // A long name copied in one step may pass the limit, so the result is cut back to
        // USAGE_TEXT_SIZE - 1 and the rest of the usage is dropped.
        if (out.size() >= USAGE_TEXT_SIZE - 1) {
            out.resize(USAGE_TEXT_SIZE - 1);
            break;
        }
    }
    return out;
}

namespace {

// The parser's walk over one command line.
class ARGUMENT_PARSER {
public:
    ARGUMENT_PARSER(KVSTORE<KVAL> &store, const char *usage, int max_positional,
                    WILDCARDS wildcards)
        : store_(store), usage_(usage), max_positional_(max_positional), wildcards_(wildcards)
    {
    }

    void print_usage(const char *format)
    {
        if (usage_ != nullptr)
            store_.message(5, format, substitute_usage(store_, usage_).c_str());
    }

    // Prints the usage first, then the error at level 7. It returns false, so callers return its
    // result directly.
    bool error_with_usage(const char *format, const char *argument)
    {
        print_usage("\n%s");
        store_.message(7, format, argument);
        return false;
    }

    bool named(const char *argument);
    bool positional(const char *argument);
    bool expand(const char *argument);
    bool add_positional(const char *text);
    bool check_groups(int min_positional);

private:
    KVSTORE<KVAL> &store_;
    const char *usage_;
    int max_positional_;
    WILDCARDS wildcards_;
    // The number the next positional entry gets; next_ - 1 is how many have been added.
    int next_ = 1;
};

bool ARGUMENT_PARSER::named(const char *argument)
{
    const char *body = argument + 1;
    // '=' wins over ':', so "-a:b=c" gives the name "a:b" and the value "c". Without either
    // separator, the whole body is the name and the value is empty.
    const char *separator = std::strchr(body, '=');
    if (separator == nullptr)
        separator = std::strchr(body, ':');
    std::string name = separator ? cut(body, std::min<size_t>(separator - body, ARG_TEXT_MAX))
                                 : cut(body, ARG_TEXT_MAX);
    std::string value = separator ? cut(separator + 1, ARG_TEXT_MAX) : std::string();

    KVAL *entry = store_.find(name.c_str());
    if (entry == nullptr)
        return error_with_usage("\nUnrecognized argument (\"%s\")", name.c_str());
    if (entry->user_value & KVS_SUPPLIED)
        return error_with_usage("\nDuplicate arguments (\"%s\")", name.c_str());
    // Only a bool entry may stand alone, as in "-dev". "-name=" with nothing after the separator
    // counts as no value.
    if (value.empty() && entry->kind() != KV_BOOL)
        return error_with_usage("\nValue must be supplied for argument \"%s\"", name.c_str());
    if (!store_.update(entry, value.c_str()))
        return false;
    entry->user_value |= KVS_SUPPLIED;
    return true;
}

bool ARGUMENT_PARSER::add_positional(const char *text)
{
    if (next_ > max_positional_)
        return false;
    char number[16];
    std::snprintf(number, sizeof number, "%d", next_);
    // No variable is bound, so the argument lives only as the entry's text. A null from addstr,
    // which gives its own message, ends the parse.
    if (store_.addstr(number, nullptr, 0, text, 0, 0) == nullptr)
        return false;
    ++next_;
    return true;
}

bool ARGUMENT_PARSER::expand(const char *argument)
{
    glob_t matches{};
    // GLOB_MARK ends directories with '/', so they can be skipped; GLOB_NOESCAPE keeps a
    // backslash an ordinary character, as in a file name.
    int result = glob(argument, GLOB_MARK | GLOB_NOESCAPE, nullptr, &matches);
    int files = 0;
    bool ok = true;
    // A failed or empty glob skips the loop and falls through to "No matches". Directories are
    // skipped and not counted, so a pattern matching only folders also reports no matches.
    for (size_t i = 0; result == 0 && ok && i < matches.gl_pathc; ++i) {
        const char *path = matches.gl_pathv[i];
        size_t length = std::strlen(path);
        if (length > 0 && path[length - 1] == '/')
            continue;
        ++files;
        if (next_ > max_positional_) {
            print_usage("\n%s");
            store_.message(7, "\nToo many files specified (max = %d)", max_positional_);
            ok = false;
        } else {
            ok = add_positional(path);
        }
    }
    globfree(&matches);
    if (ok && files == 0) {
        store_.message(7, "\nNo matches for %s", argument);
        return false;
    }
    return ok;
}

bool ARGUMENT_PARSER::positional(const char *argument)
{
    if (wildcards_ == WILDCARDS::EXPAND && std::strpbrk(argument, "*?") != nullptr)
        return expand(argument);
    if (next_ > max_positional_)
        return error_with_usage("\nUnrecognized argument (\"%s\")", argument);
    return add_positional(argument);
}

bool ARGUMENT_PARSER::check_groups(int min_positional)
{
    // The checks run in this order: one-of, required, then the positional count. Only the first
    // failure is reported.
    std::string one_of, missing;
    int supplied = 0, missing_count = 0;
    for (int i = 0; i < store_.count(); ++i) {
        KVAL *entry = store_.at(i);
        bool given = (entry->user_value & KVS_SUPPLIED) != 0;
        if (entry->flags() & KVF_ONE_OF) {
            append_name(one_of, entry->name());
            supplied += given ? 1 : 0;
        }
    }
    // When any KVF_ONE_OF entries exist, exactly one of them must be given. None fails, and so do
    // two or more, and the message lists the whole group.
    if (!one_of.empty() && supplied != 1)
        return error_with_usage(supplied == 0 ? "\nOne argument from list (%s) is required"
                                              : "\nOnly one argument from list (%s) is allowed",
                                one_of.c_str());
    for (int i = 0; i < store_.count(); ++i) {
        KVAL *entry = store_.at(i);
        if ((entry->flags() & KVF_REQUIRED) && !(entry->user_value & KVS_SUPPLIED)) {
            append_name(missing, entry->name());
            ++missing_count;
        }
    }
    if (missing_count > 0)
        return error_with_usage(missing_count > 1 ? "\nMissing arguments (%s)"
                                                  : "\nMissing argument (%s)",
                                missing.c_str());
    // Example: with min_positional 1 and no positional argument, next_ stays at 1, and 0 < 1
    // fails.
    if (next_ - 1 < min_positional) {
        print_usage("\n%s");
        store_.message(7, "\nMissing argument");
        return false;
    }
    return true;
}

}  // namespace

bool KVSTORE<KVAL>::parse_args(int argc, const char *const *argv, const char *usage,
                               int max_positional, int min_positional, WILDCARDS wildcards)
{
    ARGUMENT_PARSER parser(*this, usage, max_positional, wildcards);
    // A first argument starting "-?" or "/?" only prints the usage, without a leading newline. The
    // parse returns false and ignores every other argument.
    if (argc >= 2 && argv[1] != nullptr && is_switch(argv[1][0]) && argv[1][1] == '?') {
        parser.print_usage("%s");
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        // A null argv element is read as an empty positional argument.
        const char *argument = argv[i] ? argv[i] : "";
        bool ok = is_switch(argument[0]) ? parser.named(argument) : parser.positional(argument);
        if (!ok)
            return false;
    }
    return parser.check_groups(min_positional);
}
