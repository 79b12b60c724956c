// A guard in front of the XML parser: tinyxml2 checks each new attribute against every earlier
// one of its element, so one element with millions of attributes would hold the program for
// hours. The device file's elements carry a handful; a file with an element of more than
// ELEMENT_ATTRIBUTE_LIMIT is refused before it is parsed.
#pragma once

#include <string_view>

inline constexpr int ELEMENT_ATTRIBUTE_LIMIT = 64;

// The 1-based line of the first start tag with more than limit attributes, or 0 when there is
// none. Comments, CDATA sections, declarations and quoted values are skipped the way the
// parser skips them, so text that merely looks like attributes never counts. Linear in the text.
int find_crowded_element(std::string_view text, int limit = ELEMENT_ATTRIBUTE_LIMIT);
