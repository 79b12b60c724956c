// printf into a std::string of exactly the length the text needs.
#pragma once

#include <cstdarg>
#include <string>

std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_text(const char *format, va_list arguments);
