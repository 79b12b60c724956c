/*
 * Holds a named store of KVAL entries, with child stores nested under KV_CHILD entries, and reads
 * and writes it as a file of bracketed sections. Loading opens the file and has read_lines walk it
 * through one shared READER. enter_child recurses into a child store for a nested section, and
 * read_value_line updates or adds entries. Saving writes the entries' current texts into an
 * ATOMIC_FILE, so capture must run first if the variables' latest values are to be saved. The
 * messages of every child travel up the parent chain to the root store's output.
 */
#include "util/kvstore.h"

#include <cctype>
#include <cstring>

#include "util/atomic_file.h"
#include "util/fatal.h"

// Hands out the lines of a section file, at most LINE_SIZE - 1 characters each, without the
// line end.
class KVSTORE<KVAL>::READER {
public:
    explicit READER(std::FILE *in) : in_(in) {}

    // The next line, or null at the end of the file.
    char *next()
    {
        // fgets keeps the line end, which trim removes later. A line longer than LINE_SIZE - 1
        // characters comes back in pieces, and each piece is read as a line of its own.
        if (std::fgets(line_, sizeof line_, in_) == nullptr)
            return nullptr;
        return line_;
    }

private:
    std::FILE *in_;
    char line_[LINE_SIZE];
};

namespace {

// Cuts leading and trailing white space, the line end included, in place. The result points into
// the same buffer.
char *trim(char *line)
{
    while (std::isspace(static_cast<unsigned char>(*line)))
        ++line;
    size_t length = std::strlen(line);
    while (length > 0 && std::isspace(static_cast<unsigned char>(line[length - 1])))
        line[--length] = 0;
    return line;
}

}  // namespace

KVSTORE<KVAL>::KVSTORE(const char *name) : SRC(name, 5) {}

KVSTORE<KVAL>::~KVSTORE()
{
    clear();
}

void KVSTORE<KVAL>::clear()
{
    // Entries never own their variable, so the child stores are deleted here before the table
    // recycles their entries.
    for (int i = 0; i < table_.count(); ++i)
        delete table_.at(i)->child();
    table_.clear();
}

bool KVSTORE<KVAL>::output(SRC *source, int level, const char *text)
{
    if (parent() != nullptr)
        return parent()->output(source, level, text);
    return SRC::output(source, level, text);
}

KVSTORE<KVAL> *KVSTORE<KVAL>::child(const char *name) const
{
    KVAL *entry = find(name);
    return entry ? entry->child() : nullptr;
}

KVAL *KVSTORE<KVAL>::add_entry(const char *function, const char *name, KV_KIND kind,
                               int32_t flags, bool check_duplicate)
{
    KORVEX_ASSERT_TEXT(name != nullptr, "V != NULL");
    // When check_duplicate is false, a second entry of the same name is added next to the first.
    if (check_duplicate && find(name) != nullptr) {
        message(7, "KVAL error: %s(%s) already present", function, name);
        return nullptr;
    }
    KVAL *entry = table_.insert(name);
    if (entry == nullptr) {
        message(7, "KVAL error: %s(%s) out of memory", function, name);
        return nullptr;
    }
    entry->kind_ = kind;
    entry->flags_ = flags;
    return entry;
}

// An entry whose text cannot be had stays in the table without text; only the result tells.
bool KVSTORE<KVAL>::finish_add(const char *function, KVAL *entry, const char *text)
{
    if (entry->set_text(text))
        return true;
    message(7, "KVAL error: %s(%s) out of memory", function, entry->name());
    return false;
}

KVAL *KVSTORE<KVAL>::addstr(const char *name, char *variable, size_t capacity,
                            const char *default_text, int32_t user_value, int32_t flags)
{
    KVAL *entry = add_entry("addstr", name, KV_STRING, flags, (flags & KVF_MULTI) == 0);
    if (entry == nullptr)
        return nullptr;
    entry->user_value = user_value;
    entry->variable_ = variable;
    // A capacity counts only when there is a variable, so store_to_variable never writes through a
    // null buffer.
    entry->capacity_ = variable ? capacity : 0;
    std::string first;
    try {
        // The default wins over the variable's contents and is then stored into the variable: a
        // buffer holding "COM1" with default "COM3" ends up holding "COM3".
        if (default_text != nullptr)
            first = default_text;
        else if (variable != nullptr && capacity > 0)
            first.assign(variable, strnlen(variable, capacity));
    } catch (const std::bad_alloc &) {
        message(7, "KVAL error: addstr(%s) out of memory", name);
        // The entry that was already added stays in the table without text.
        return nullptr;
    }
    return finish_add("addstr", entry, first.c_str()) ? entry : nullptr;
}

KVAL *KVSTORE<KVAL>::add_formatted(const char *function, const char *name, KV_KIND kind,
                                   void *variable)
{
    KVAL *entry = add_entry(function, name, kind, 0, true);
    if (entry == nullptr)
        return nullptr;
    entry->variable_ = variable;
    std::string first;
    // Without a variable the entry starts with empty text. With a variable, its current value
    // becomes the text, and set_text stores that text back, so a double is left as its 16-digit
    // rounding.
    if (variable != nullptr && !entry->format_variable(first)) {
        message(7, "KVAL error: %s(%s) out of memory", function, name);
        return nullptr;
    }
    return finish_add(function, entry, first.c_str()) ? entry : nullptr;
}

KVAL *KVSTORE<KVAL>::addnum(const char *name, int32_t *variable)
{
    return add_formatted("addnum", name, KV_NUM, variable);
}

KVAL *KVSTORE<KVAL>::addhex(const char *name, uint32_t *variable)
{
    return add_formatted("addhex", name, KV_HEX, variable);
}

KVAL *KVSTORE<KVAL>::adddbl(const char *name, double *variable)
{
    return add_formatted("adddbl", name, KV_DBL, variable);
}

KVAL *KVSTORE<KVAL>::addint64(const char *name, int64_t *variable)
{
    return add_formatted("addint64", name, KV_INT64, variable);
}

KVAL *KVSTORE<KVAL>::addbool(const char *name, bool *variable)
{
    return add_formatted("addbool", name, KV_BOOL, variable);
}

KVAL *KVSTORE<KVAL>::addcolor(const char *name, uint32_t *variable,
                              const uint32_t *default_variable, const char *description)
{
    KVAL *entry = add_entry("addcolor", name, KV_COLOR, 0, true);
    if (entry == nullptr)
        return nullptr;
    entry->variable_ = variable;
    entry->default_value_ = default_variable;
    entry->description_ = description;
    // A default value takes precedence and is stored into the variable. Either way the stored
    // colour comes back opaque, so a variable holding 0x80102030 is left as 0xFF102030.
    const uint32_t *source = default_variable ? default_variable : variable;
    bool ok = source ? entry->set_color(*source) : entry->set_text("");
    if (!ok) {
        message(7, "KVAL error: addcolor(%s) out of memory", name);
        return nullptr;
    }
    return entry;
}

KVAL *KVSTORE<KVAL>::addchild(const char *name, const char *description, int32_t user_value,
                              int32_t flags)
{
    KORVEX_ASSERT_TEXT(name != nullptr, "V != NULL");
    // The duplicate check runs before the store is made, so no store is created for a refused
    // name. add_entry then skips its own check.
    if ((flags & KVF_MULTI) == 0 && find(name) != nullptr) {
        message(7, "KVAL error: addchild(%s) already present", name);
        return nullptr;
    }
    auto *store = new (std::nothrow) KVSTORE(name);
    KVAL *entry = store ? add_entry("addchild", name, KV_CHILD, flags, false) : nullptr;
    if (entry == nullptr) {
        if (store == nullptr)
            message(7, "KVAL error: addchild(%s) out of memory", name);
        // The store is freed whether its own allocation failed or the entry's did; in the second
        // case add_entry has already reported the failure.
        delete store;
        return nullptr;
    }
    // The child's messages reach whoever hears this store (output); its name stays the
    // section name.
    store->set_parent(this, false);
    entry->user_value = user_value;
    entry->description_ = description;
    entry->variable_ = store;
    entry->set_text("");
    return entry;
}

bool KVSTORE<KVAL>::update(KVAL *entry, const char *text, int *changed)
{
    if (entry == nullptr)
        return false;
    if (entry->flags_ & KVF_READONLY) {
        message(7, "KVAL error: can't update read-only value %s", entry->name());
        return false;
    }
    // changed is only ever set to 1 and never cleared, so one flag can collect changes over many
    // updates. Null text and empty text compare as equal.
    if (changed != nullptr) {
        const char *old = entry->text() ? entry->text() : "";
        if (std::strcmp(old, text ? text : "") != 0)
            *changed = 1;
    }
    if (!entry->set_text(text)) {
        message(7, "KVAL error: update() out of memory, key %s", entry->name());
        return false;
    }
    return true;
}

void KVSTORE<KVAL>::capture()
{
    for (int i = 0; i < table_.count(); ++i) {
        KVAL *entry = table_.at(i);
        if (KVSTORE *store = entry->child()) {
            store->capture();
            continue;
        }
        if (entry->variable_ == nullptr)
            continue;
        KORVEX_ASSERT_TEXT(entry->variable_ != static_cast<const void *>(entry->text_.data()),
                           "varaddr != value_string");
        std::string text;
        // If formatting fails, the previous text stays. Otherwise set_text also stores the new
        // text back into the variable.
        if (entry->format_variable(text))
            entry->set_text(text.c_str());
    }
}

std::string KVSTORE<KVAL>::file_path(const char *folder, const char *prefix,
                                     const char *file_name)
{
    // The folder is joined as given, with no separator added. Folder "cfg/", prefix "app" and file
    // name "main" give "cfg/app_main"; an empty or null file name gives "cfg/app".
    std::string path = folder ? folder : "";
    path += prefix ? prefix : "";
    if (file_name != nullptr && file_name[0] != 0) {
        path += '_';
        path += file_name;
    }
    return path;
}

bool KVSTORE<KVAL>::load(const char *folder, const char *prefix, const char *file_name,
                         int load_flags)
{
    std::string path = file_path(folder, prefix, file_name);
    std::FILE *in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        if (load_flags & KVLOAD_REPORT_MISSING)
            message(7, "File '%s' not found", path.c_str());
        return false;
    }
    bool ok = read_section(in, load_flags);
    std::fclose(in);
    return ok;
}

bool KVSTORE<KVAL>::read_section(std::FILE *in, int load_flags)
{
    READER reader(in);
    return read_lines(reader, load_flags, 0);
}

bool KVSTORE<KVAL>::read_lines(READER &reader, int load_flags, int depth)
{
    while (char *raw = reader.next()) {
        // Only a ';' in the first column marks a comment; an indented one goes on to the value
        // parser.
        if (raw[0] == 0 || raw[0] == ';')
            continue;
        char *line = trim(raw);
        if (line[0] == 0)
            continue;
        if (line[0] != '[') {
            if (!read_value_line(line, load_flags))
                return false;
            continue;
        }
        char *close = std::strchr(line, ']');
        if (close == nullptr) {
            message(7, "Invalid section name");
            return false;
        }
        *close = 0;
        const char *section = line + 1;
        // Any closing tag ends the current section, whatever name follows the slash.
        if (section[0] == '/')
            return true;
        if (std::strcmp(section, name()) == 0)
            continue;
        if (!enter_child(reader, section, load_flags, depth))
            return false;
    }
    // Running out of lines before a closing tag fails the read, even when every value was taken
    // in.
    message(6, "KVSTORE file missing closing tag for \"%s\"", name());
    return false;
}

bool KVSTORE<KVAL>::enter_child(READER &reader, const char *section, int load_flags, int depth)
{
    if (depth + 1 >= MAX_NESTING) {
        message(7, "KVSTORE file nests sections deeper than %d at \"%s\"", MAX_NESTING, section);
        return false;
    }
    KVAL *entry = find(section);
    // A new child store, with this store's name as its description, is made for a missing section
    // or for one whose entry came from a file (KVF_MULTI). A child added through addchild without
    // KVF_MULTI is filled in place.
    if (entry == nullptr || (entry->flags_ & KVF_MULTI)) {
        entry = addchild(section, name(), 0, KVF_MULTI);
        if (entry == nullptr)
            return false;
    } else if (entry->child() == nullptr) {
        message(7, "KVSTORE file section \"%s\" names a value of \"%s\"", section, name());
        return false;
    }
    return entry->child()->read_lines(reader, load_flags, depth + 1);
}

bool KVSTORE<KVAL>::read_value_line(char *line, int load_flags)
{
    char *key = line;
    char end = ' ';
    // A quoted key ends at the matching quote; an unquoted key ends at the first space. The line
    // "Port Name" COM3 gives key Port Name and value COM3. A line with no terminator is all key
    // and has an empty value.
    if (*line == '"' || *line == '\'') {
        end = *line;
        ++key;
    }
    const char *value = "";
    if (char *stop = std::strchr(key, end)) {
        *stop = 0;
        value = stop + 1;
        while (std::isspace(static_cast<unsigned char>(*value)))
            ++value;
    }
    KVAL *entry = find(key);
    // With KVLOAD_KNOWN_ONLY, unknown keys are skipped without an error.
    if (entry == nullptr && (load_flags & KVLOAD_KNOWN_ONLY))
        return true;
    // A known single entry is updated in place, and a read-only one makes update fail, which fails
    // the load. Any other key is appended as a new text-only entry, so repeated keys pile up as
    // separate entries.
    if (entry != nullptr && (entry->flags_ & KVF_MULTI) == 0)
        return update(entry, value);
    return addstr(key, nullptr, 0, value, 0, KVF_MULTI) != nullptr;
}

bool KVSTORE<KVAL>::write_section(std::FILE *out)
{
    std::fprintf(out, "[%s]\n", name());
    if (!write_entries(out))
        return false;
    std::fprintf(out, "[/%s]\n", name());
    // Errors from the earlier writes stay set on the stream, so one ferror after the closing tag
    // catches them all.
    if (std::ferror(out)) {
        message(7, "Write failure -- disk full?");
        return false;
    }
    return true;
}

bool KVSTORE<KVAL>::write_entries(std::FILE *out)
{
    for (int i = 0; i < table_.count(); ++i) {
        KVAL *entry = table_.at(i);
        // KVF_NOSAVE skips a child store together with all of its sections.
        if (entry->flags_ & KVF_NOSAVE)
            continue;
        if (KVSTORE *store = entry->child()) {
            if (!store->write_section(out))
                return false;
            continue;
        }
        // A name that contains a double quote is written in single quotes, so that read_value_line
        // can find where it ends.
        const char *format = std::strchr(entry->name(), '"') ? "'%s' %s\n" : "\"%s\" %s\n";
        std::fprintf(out, format, entry->name(), entry->text() ? entry->text() : "");
        if (std::ferror(out)) {
            message(7, "Write failure -- disk full?");
            return false;
        }
    }
    return true;
}

bool KVSTORE<KVAL>::save(const char *folder, const char *prefix, const char *file_name)
{
    std::string path = file_path(folder, prefix, file_name);
    ATOMIC_FILE file;
    if (!file.open(path)) {
        message(7, "File '%s' could not be opened for writing", path.c_str());
        return false;
    }
    // On any early return before replace, the ATOMIC_FILE destructor discards the temporary file
    // and leaves the previous file as it was.
    if (!write_section(file.stream()))
        return false;
    if (!file.finish()) {
        message(7, "Write failure -- disk full?");
        return false;
    }
    if (!file.replace()) {
        message(7, "File '%s' could not be opened for writing", path.c_str());
        return false;
    }
    return true;
}
