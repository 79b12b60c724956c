#include "connect/port_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int32_t KEY_STRIDE = 10000;
constexpr int32_t LARGEST_NUMBER = KEY_STRIDE - 2;
constexpr const char *KNOWN_PREFIXES[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ttyXRUSB", "rfcomm"};
constexpr int32_t KNOWN_COUNT = static_cast<int32_t>(std::size(KNOWN_PREFIXES));
// Enough families for any machine; beyond it keys would leave the 32-bit range.
constexpr int32_t MAX_FAMILIES = 200000;

// Where the trailing digits of name start.
size_t digits_start(const char *name)
{
    size_t end = std::strlen(name);
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    return end;
}

// The trailing number, saturated so that it never reaches the next family's keys.
int32_t trailing_number(const char *name, size_t start)
{
    int32_t value = 0;
    for (const char *p = name + start; *p != 0; ++p) {
        value = value * 10 + (*p - '0');
        if (value > LARGEST_NUMBER)
            return LARGEST_NUMBER;
    }
    return value;
}

// Where a virtual port's number starts. Its name is a path that the user chose, so leading
// zeros and long digit runs are common (sim1, sim01, sim0): the number is the longest tail
// of at most four digits that has no leading zero and fits below the next family's keys, and
// everything before it is the prefix. Different names then always differ in prefix or number.
size_t virtual_digits_start(const char *name)
{
    size_t end = std::strlen(name);
    size_t run = end - digits_start(name);
    for (size_t length = std::min<size_t>(run, 4); length > 0; --length) {
        size_t start = end - length;
        if (name[start] != '0' && std::strtol(name + start, nullptr, 10) <= LARGEST_NUMBER)
            return start;
    }
    return end;
}

int32_t family_of(const std::string &prefix)
{
    for (int32_t i = 0; i < KNOWN_COUNT; ++i)
        if (prefix == KNOWN_PREFIXES[i])
            return i;
    static std::mutex lock;
    static std::vector<std::string> others;
    std::lock_guard guard(lock);
    auto found = std::find(others.begin(), others.end(), prefix);
    if (found == others.end()) {
        if (static_cast<int32_t>(others.size()) >= MAX_FAMILIES - KNOWN_COUNT)
            return MAX_FAMILIES;
        others.push_back(prefix);
        found = others.end() - 1;
    }
    return KNOWN_COUNT + static_cast<int32_t>(found - others.begin());
}

}  // namespace

int32_t PORT_TABLE::serial_key(const char *name)
{
    bool is_path = std::strchr(name, '/') != nullptr;
    size_t start = is_path ? virtual_digits_start(name) : digits_start(name);
    return KEY_STRIDE * family_of(std::string(name, start)) + trailing_number(name, start) + 1;
}

int32_t PORT_TABLE::number_key(const char *name)
{
    size_t start = digits_start(name);
    int64_t value = 0;
    for (const char *p = name + start; *p != 0 && value <= INT32_MAX; ++p)
        value = value * 10 + (*p - '0');
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

PORT_RECORD *PORT_TABLE::add_record(const char *name)
{
    for (PORT_RECORD &record : records_) {
        if (record.used())
            continue;
        std::snprintf(record.name, sizeof record.name, "%s", name);
        record.key = key_for(record.name);
        return &record;
    }
    return nullptr;
}

void PORT_TABLE::clear_record(PORT_RECORD *record)
{
    if (record == nullptr)
        return;
    record->name[0] = 0;
    record->key = 0;
}

PORT_RECORD *PORT_TABLE::record_by_name(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (PORT_RECORD &record : records_)
        if (record.used() && ::strcasecmp(record.name, name) == 0)
            return &record;
    return nullptr;
}

PORT_RECORD *PORT_TABLE::record_by_key(int32_t key)
{
    if (key == 0)
        return nullptr;
    for (PORT_RECORD &record : records_)
        if (record.used() && record.key == key)
            return &record;
    return nullptr;
}

int32_t PORT_TABLE::key_of(const char *name)
{
    PORT_RECORD *record = record_by_name(name);
    return record != nullptr ? record->key : 0;
}

int PORT_TABLE::record_count() const
{
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](const PORT_RECORD &r) { return r.used(); }));
}

PORT_RECORD *PORT_TABLE::first_record(int &index_out)
{
    for (int i = 0; i < RECORDS; ++i) {
        if (records_[static_cast<size_t>(i)].used()) {
            index_out = i;
            return &records_[static_cast<size_t>(i)];
        }
    }
    index_out = -1;
    return nullptr;
}

void PORT_TABLE::sort_by_key()
{
    std::stable_sort(records_.begin(), records_.end(), [](const PORT_RECORD &a, const PORT_RECORD &b) {
        if (a.used() != b.used())
            return a.used();
        return a.used() && a.key < b.key;
    });
}

void PORT_TABLE::set_all_last_seen(int64_t when)
{
    for (PORT_RECORD &record : records_)
        record.last_seen = when;
}
