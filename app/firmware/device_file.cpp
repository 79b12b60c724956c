/*
 * Turns the device file's text into a DEVICE_TABLE through three gates. load_device_file reads the
 * whole file into memory. parse_device_text refuses any element with too many attributes, then
 * lets tinyxml2 build the document. DEVICE_FILE_READER then walks the devices, their actions and
 * the actions' strings into the table. Every failure ends in one message naming the path, and a
 * line where there is one, and leaves the table empty, so a caller never sees half a file.
 */
#include "app/firmware/device_file.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/firmware/crowded_element.h"
#include "util/format_text.h"
#include "util/text_match.h"

namespace {

using tinyxml2::XMLElement;

// The longest path device_file_path returns; longer joins are cut by cut_text.
constexpr size_t PATH_LENGTH = 259;

// Indexed like BUILTIN_ACTION, so the position of a name found here is its enum value: "verify" is
// 3.
constexpr const char *BUILTIN_NAMES[device_limits::BUILTIN_ACTIONS] = {"connect", "disconnect", "program", "verify"};

// tinyxml2's own error strings repeat the line and the enum name; the user gets a sentence.
const char *describe(tinyxml2::XMLError error)
{
    // Codes without a case of their own read as the bare "Error".
    switch (error) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT: return "Error parsing element";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE: return "Error reading attributes";
    case tinyxml2::XML_ERROR_PARSING_TEXT: return "Error reading element value";
    case tinyxml2::XML_ERROR_PARSING_CDATA: return "Error parsing CDATA";
    case tinyxml2::XML_ERROR_PARSING_COMMENT: return "Error parsing comment";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION: return "Error parsing declaration";
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN: return "Error parsing unknown element";
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: return "Document is empty";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT: return "Error reading end tag";
    case tinyxml2::XML_ERROR_PARSING: return "Error parsing document";
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED: return "Elements nested too deeply";
    default: return "Error";
    }
}

bool name_is(const XMLElement &element, const char *name)
{
    // Only element names go through here, which is why they match regardless of letter case while
    // Attribute lookups stay exact.
    return equals_nocase(element.Name(), name);
}

std::string attribute(const XMLElement &element, const char *name)
{
    // A missing attribute reads as an empty string, so optional attributes need no check; present
    // values are cut to TEXT_LENGTH bytes.
    const char *value = element.Attribute(name);
    return value ? cut_text(value, device_limits::TEXT_LENGTH) : std::string();
}

int builtin_index(std::string_view action_name)
{
    // Case-insensitive, so "Program" gives 2; any other name, user actions included, gives -1.
    for (int i = 0; i < device_limits::BUILTIN_ACTIONS; ++i)
        if (equals_nocase(action_name, BUILTIN_NAMES[i]))
            return i;
    return -1;
}

// Walks one document; the first broken rule ends the walk with its message.
class DEVICE_FILE_READER {
public:
    // Keeps path by reference: the reader must not outlive the string it was given, as in
    // parse_device_text where both live within one call.
    DEVICE_FILE_READER(const std::string &path, DEVICE_TABLE &table) : path_(path), table_(table) {}

    bool read(const tinyxml2::XMLDocument &document)
    {
        // Only <device> elements at the top level count; other top-level elements are passed over.
        for (const XMLElement *device = document.FirstChildElement(); device; device = device->NextSiblingElement())
            if (name_is(*device, "device") && !read_device(*device))
                return false;
        return true;
    }

    const std::string &message() const { return message_; }

private:
    bool fail(const XMLElement &element, const std::string &what)
    {
        // The element's 1-based line from tinyxml2 places the broken rule, e.g. "korvex.xml 12:
        // Too many strings".
        message_ = format_text("%s %d: %s", path_.c_str(), element.GetLineNum(), what.c_str());
        return false;
    }

    bool read_device(const XMLElement &device)
    {
        const char *key = device.Attribute("name-contains");
        if (key == nullptr)
            return fail(device, "Device has no name-contains attribute");
        // The duplicate check uses the cut key, the same text add stores, so two keys equal in
        // their first 255 bytes collide.
        if (table_.find(cut_text(key, device_limits::TEXT_LENGTH)) != nullptr)
            return fail(device, format_text("Duplicate device entry '%s'", cut_text(key, device_limits::TEXT_LENGTH).c_str()));
        // add cuts the key itself; a null return is the table's out-of-memory case.
        DEVICE_ENTRY *entry = table_.add(key);
        if (entry == nullptr)
            return fail(device, "Out of memory");
        // Any platform value other than stm32 (in any letter case), or none, leaves the flag
        // false; generic needs "yes" the same way.
        entry->is_stm32 = equals_nocase(attribute(device, "platform"), "stm32");
        entry->generic = equals_nocase(attribute(device, "generic"), "yes");
        // Non-<action> children are ignored; the first failing action stops this device and the
        // whole read.
        for (const XMLElement *action = device.FirstChildElement(); action; action = action->NextSiblingElement())
            if (name_is(*action, "action") && !read_action(*action, *entry))
                return false;
        return true;
    }

    bool read_action(const XMLElement &action, DEVICE_ENTRY &entry)
    {
        const char *name = action.Attribute("name");
        if (name == nullptr)
            return fail(action, "Action has no name attribute");
        int builtin = builtin_index(name);
        // A built-in name always lands in its fixed slot, never in the user list; the non-const
        // action() creates that slot before anything is checked.
        if (builtin >= 0)
            return read_builtin_action(action, entry.action(static_cast<BUILTIN_ACTION>(builtin)), name);
        // Checked before emplace_back, so at most USER_ACTIONS entries are ever stored; the 33rd
        // action fails.
        if (static_cast<int>(entry.user_actions.size()) >= device_limits::USER_ACTIONS)
            return fail(action, "Too many user actions defined");
        USER_ACTION_ENTRY &user = entry.user_actions.emplace_back();
        user.name = attribute(action, "name");
        user.help = attribute(action, "help");
        user.trigger = attribute(action, "trigger");
        user.theme = attribute(action, "theme");
        user.cr = attribute(action, "cr");
        user.confirm = attribute(action, "confirm");
        // Each <string> with a value is offered to the lambda; a false from fail ends read_strings
        // with the message already set.
        return read_strings(action, [&](const XMLElement &string) {
            if (static_cast<int>(user.strings.size()) >= device_limits::STRINGS_PER_ACTION)
                return fail(string, "Too many strings");
            user.strings.push_back(attribute(string, "value"));
            return true;
        });
    }

    bool read_builtin_action(const XMLElement &action, BUILTIN_ACTION_ENTRY &builtin, const char *name)
    {
        // defined() means the action already holds strings, so a first occurrence without <string>
        // children lets another of the same name through, whose attributes then replace these.
        if (builtin.defined())
            return fail(action, format_text("Duplicate action entry '%s'", cut_text(name, device_limits::TEXT_LENGTH).c_str()));
        // Stored for every built-in action; only program and verify ever show or use them.
        builtin.help = attribute(action, "help");
        builtin.filename_contains = attribute(action, "filename-contains");
        builtin.time_estimate = attribute(action, "time-estimate");
        return read_strings(action, [&](const XMLElement &string) {
            if (static_cast<int>(builtin.strings.size()) >= device_limits::STRINGS_PER_ACTION)
                return fail(string, "Too many strings");
            // Built-in strings keep their own filename-contains beside the value.
            builtin.strings.push_back({attribute(string, "value"), attribute(string, "filename-contains")});
            return true;
        });
    }

    // STORE is called with each <string> element that has a value attribute and returns false to
    // abandon the walk.
    template <typename STORE>
    bool read_strings(const XMLElement &action, STORE store)
    {
        for (const XMLElement *string = action.FirstChildElement(); string; string = string->NextSiblingElement()) {
            if (!name_is(*string, "string"))
                continue;
            // Refused here for both kinds of action, so no store ever sees a string without a
            // value.
            if (string->Attribute("value") == nullptr)
                return fail(*string, "String has no value attribute");
            if (!store(*string))
                return false;
        }
        return true;
    }

    const std::string &path_;
    DEVICE_TABLE &table_;
    std::string message_;
};

} // namespace

std::string device_file_path(std::string_view folder, std::string_view file_name)
{
    // No separator is added: "cfg/" and "korvex.xml" give "cfg/korvex.xml", so the folder must end
    // in '/'.
    std::string path(folder);
    path += file_name;
    return cut_text(path, PATH_LENGTH);
}

bool parse_device_text(std::string_view text, const std::string &path, DEVICE_TABLE &table, std::string &message)
{
    // Cleared first so every early return below leaves an empty table.
    table.clear();
    if (int line = find_crowded_element(text)) {
        message = format_text("%s line %d: %s\n", path.c_str(), line, "Element has too many attributes");
        return false;
    }
    // Values are commands and arguments: their blanks are significant.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Parse is given the length, so the text needs no terminating zero.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        int line = document.ErrorLineNum();
        const char *description = describe(document.ErrorID());
        // A line of 0 means the parser named no place, so the message names the file alone.
        message = line > 0 ? format_text("%s line %d: %s\n", path.c_str(), line, description)
                           : format_text("Couldn't load %s: %s\n", path.c_str(), description);
        return false;
    }
    DEVICE_FILE_READER reader(path, table);
    // The reader may have added devices before failing; this second clear drops them.
    if (!reader.read(document)) {
        message = reader.message();
        table.clear();
        return false;
    }
    // An empty message goes with a true result.
    message.clear();
    return true;
}

bool load_device_file(const std::string &path, DEVICE_TABLE &table, std::string &message)
{
    table.clear();
    // The unique_ptr with fclose closes the file on every return path below.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        message = format_text("Couldn't load %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    // Read in 64 KiB chunks until fread gives 0; ferror then tells a read error from the end of
    // the file.
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        text.append(chunk, count);
    if (std::ferror(file.get())) {
        message = format_text("Couldn't load %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return parse_device_text(text, path, table, message);
}
