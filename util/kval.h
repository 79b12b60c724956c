// KVAL: one typed, named value of a KVSTORE, kept as text and bound to a variable of its owner.
// The entry owns its text; it never owns the variable or the default value. Text and variable
// are kept in step: every change of the text is stored into the variable, and the store's
// capture() forms the text anew from the variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/hashlist.h"

template <typename VALUE>
class KVSTORE;
class KVAL;
template <>
class KVSTORE<KVAL>;

// Kinds of value (the numbers are part of the interface).
enum KV_KIND : int32_t {
    KV_CHILD = 1,   // a nested store (variable: the child KVSTORE)
    KV_STRING = 2,  // char buffer with a capacity
    KV_NUM = 3,     // int32_t, "%d"
    KV_HEX = 4,     // uint32_t, "0x%X"
    KV_DBL = 5,     // double, "%.16G"; fractions and products are read too
    KV_INT64 = 6,   // int64_t
    KV_BOOL = 7,    // bool, "True" / "False"
    KV_COLOR = 8,   // uint32_t ARGB, written "RGB(%d,%d,%d)"
};

// Entry flags.
constexpr int32_t KVF_MULTI = 0x01;     // added without the duplicate check
constexpr int32_t KVF_NOSAVE = 0x02;    // skipped when the store is written
constexpr int32_t KVF_READONLY = 0x04;  // update() refuses it
constexpr int32_t KVF_REQUIRED = 0x08;  // command-line argument that must be given
constexpr int32_t KVF_ONE_OF = 0x10;    // exactly one of this group must be given

// Bit of user_value that the argument parser sets when the argument was given.
constexpr int32_t KVS_SUPPLIED = 0x100;

// Bound string variables of the program's options and settings are buffers of this size.
constexpr size_t KV_STRING_SIZE = 1024;

// Text readers of the kinds; pure functions of the text.
bool read_bool_text(const char *text);
double read_double_text(const char *text);
uint32_t read_color_text(const char *text);

class KVAL : public HASH_ENTRY {
public:
    KV_KIND kind() const { return kind_; }
    int32_t flags() const { return flags_; }
    // The text; null only for an entry whose add failed part-way (out of memory).
    const char *text() const { return has_text_ ? text_.c_str() : nullptr; }
    // A display text (colour labels), or the parent store's name for a child store created
    // while reading a file.
    const char *description() const { return description_; }
    void *variable() const { return variable_; }
    const void *default_value() const { return default_value_; }
    size_t capacity() const { return capacity_; }
    // The child store of a KV_CHILD entry, else null.
    KVSTORE<KVAL> *child() const;

    // Replace the text (null counts as empty) and store it into the variable; false only
    // when memory is exhausted.
    bool set_text(const char *text);
    bool set_bool(bool value);
    bool set_color(uint32_t argb);
    bool set_double(double value);
    bool set_num(int32_t value);
    bool set_hex(uint32_t value);
    bool set_int64(int64_t value);

    // Converts the text into the bound variable by kind (nothing without a variable). A string
    // is cut to the variable's capacity - 1 bytes, so the buffer is never overrun.
    void store_to_variable();
    // The text form of the bound variable's current value, by kind (false: no variable, a
    // child, or no memory).
    bool format_variable(std::string &out) const;

    // Free for the owner; the argument parser sets KVS_SUPPLIED.
    int32_t user_value = 0;

private:
    friend class KVSTORE<KVAL>;

    std::string text_;
    bool has_text_ = false;
    int32_t flags_ = 0;
    KV_KIND kind_ = KV_STRING;
    const char *description_ = nullptr;
    void *variable_ = nullptr;
    const void *default_value_ = nullptr;
    size_t capacity_ = 0;
};
