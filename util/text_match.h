// Text comparisons shared by the device file, the identification, the firmware procedures and
// the console:
// ASCII letter case is ignored (the device file and instrument answers are ASCII), and the
// file-name form also treats '-' and '_' as the same character.
#pragma once

#include <string>
#include <string_view>

// True when needle occurs in haystack without regard to ASCII letter case. An empty needle
// occurs everywhere.
bool contains_nocase(std::string_view haystack, std::string_view needle);

// Position of the first occurrence as contains_nocase finds it, or npos.
size_t find_nocase(std::string_view haystack, std::string_view needle);

bool equals_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view text, std::string_view prefix);

// contains_nocase with '-' and '_' counted as equal: how HEX file names and identification
// answers are matched against the device file's texts.
bool contains_loosely(std::string_view text, std::string_view part);

// Cuts text to at most length bytes.
std::string cut_text(std::string_view text, size_t length);

// Removes trailing white space (blanks, tabs, CR, LF ...).
void trim_right(std::string &text);
// Removes leading and trailing white space.
std::string_view trim(std::string_view text);
