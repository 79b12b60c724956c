// The device and action file (korvex.xml by default): its schema, limits and checks.
//
// The document's top level holds <device> elements, a device holds <action> elements and an
// action holds <string> elements. Element names compare without regard to letter case,
// attribute names exactly; anything else is ignored. Any error abandons the whole file: the
// table is left empty and the message names the file and the 1-based line of the element.
#pragma once

#include <string>
#include <string_view>

#include "app/firmware/device_table.h"

// Joins the folder (which ends in '/') and the file name into a path of at most 259 bytes.
std::string device_file_path(std::string_view folder, std::string_view file_name);

// Reads the file at path into table. Returns false (table empty, message set to the alert
// text) when the file cannot be read or breaks a rule of the schema.
bool load_device_file(const std::string &path, DEVICE_TABLE &table, std::string &message);

// The same for a document already in memory; path is only used in the messages.
bool parse_device_text(std::string_view text, const std::string &path, DEVICE_TABLE &table, std::string &message);
