// KVSTORE<KVAL>: a named store of typed values bound to program variables, with its text file
// of nested sections:
//
//   [BV]
//   "max_FPS" 20
//   'key"with quote' text
//   [child]
//   ...
//   [/child]
//   [/BV]
//
// The store's SRC name is its section name. It owns the entries' names and texts and the child
// stores of its KV_CHILD entries, never the bound variables. Every message goes through the
// store's SRC (level 7; the missing-closing-tag warning at level 6). No lock: the owner uses a
// store from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "util/hashlist.h"
#include "util/kval.h"
#include "util/src.h"

// Flags of load().
constexpr int KVLOAD_REPORT_MISSING = 0x01;  // say "File '%s' not found"
constexpr int KVLOAD_KNOWN_ONLY = 0x02;      // ignore value lines of unregistered names

// Whether parse_args expands '*' and '?' in positional arguments.
enum class WILDCARDS { OFF, EXPAND };

template <>
class KVSTORE<KVAL> : public virtual SRC {
public:
    // Lines longer than this are read as several lines.
    static constexpr int LINE_SIZE = 2048;
    // Sections nested deeper than this fail the read (a file's sections cannot exhaust the
    // stack or memory).
    static constexpr int MAX_NESTING = 64;

    explicit KVSTORE(const char *name = "");
    ~KVSTORE() override;
    KVSTORE(const KVSTORE &) = delete;
    KVSTORE &operator=(const KVSTORE &) = delete;

    // --- registration; each returns the new entry or null (with a message) ---
    // The text becomes default_text when given, else the variable's string, else empty. The
    // variable (may be null) holds capacity bytes.
    KVAL *addstr(const char *name, char *variable, size_t capacity, const char *default_text,
                 int32_t user_value = 0, int32_t flags = 0);
    template <size_t N>
    KVAL *addstr(const char *name, char (&variable)[N], const char *default_text,
                 int32_t user_value = 0, int32_t flags = 0)
    {
        return addstr(name, variable, N, default_text, user_value, flags);
    }
    // The first text is formatted from the variable's current value.
    KVAL *addnum(const char *name, int32_t *variable);
    KVAL *addhex(const char *name, uint32_t *variable);
    KVAL *adddbl(const char *name, double *variable);
    KVAL *addint64(const char *name, int64_t *variable);
    KVAL *addbool(const char *name, bool *variable);
    // The first text is formed from *default_variable and stored into *variable.
    KVAL *addcolor(const char *name, uint32_t *variable, const uint32_t *default_variable,
                   const char *description);
    KVAL *addchild(const char *name, const char *description, int32_t user_value = 0,
                   int32_t flags = 0);

    // --- access ---
    KVAL *find(const char *name) const { return table_.find(name); }
    int count() const { return table_.count(); }
    KVAL *at(int index) { return table_.at(index); }
    // The child store of the entry of that name (null when absent or not a child).
    KVSTORE *child(const char *name) const;

    // Replaces an entry's text and stores it into its variable; *changed (when given) is set
    // to 1 when the text differs and left alone otherwise.
    bool update(KVAL *entry, const char *text, int *changed = nullptr);
    // Forms every bound entry's text anew from its variable, child stores included.
    void capture();
    // Removes every entry (child stores are destroyed).
    void clear();

    // --- file ---
    // The path of a store's file: folder + (prefix "_" file_name, or prefix alone).
    static std::string file_path(const char *folder, const char *prefix, const char *file_name);
    bool load(const char *folder, const char *prefix, const char *file_name, int load_flags);
    // Writes a temporary file in the same folder and renames it over the old one, so an
    // interrupted save never loses the previous file. Callers capture() first.
    bool save(const char *folder, const char *prefix, const char *file_name);
    // The same on an open stream (tests, fuzzing, in-memory files).
    bool read_section(std::FILE *in, int load_flags);
    bool write_section(std::FILE *out);

    // Messages of child stores arrive here; they go on to this store's parent when it has one,
    // so a listener of the top store hears the whole tree.
    bool output(SRC *source, int level, const char *text) override;

    // --- command line (parse_args.cpp) ---
    // Fills the store from argv[1..argc-1]: named arguments -name=value, /name:value, -flag;
    // positional arguments become string entries "1", "2", ... Returns true when accepted.
    bool parse_args(int argc, const char *const *argv, const char *usage, int max_positional,
                    int min_positional, WILDCARDS wildcards);

private:
    class READER;

    KVAL *add_entry(const char *function, const char *name, KV_KIND kind, int32_t flags,
                    bool check_duplicate);
    bool finish_add(const char *function, KVAL *entry, const char *text);
    KVAL *add_formatted(const char *function, const char *name, KV_KIND kind, void *variable);
    bool read_lines(READER &reader, int load_flags, int depth);
    bool read_value_line(char *line, int load_flags);
    bool enter_child(READER &reader, const char *section, int load_flags, int depth);
    bool write_entries(std::FILE *out);

    HASHLIST<KVAL> table_;
};
