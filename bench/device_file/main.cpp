// Writes device files of one size (50 MB by default) in every shape a file can take: many
// models, models whose names share a long prefix, one huge attribute, deep nesting, many
// actions, many attributes on one element, a duplicate at the very end. Then loads each and
// prints how long the load took and how it ended.
//
//   device_file_bench [--megabytes 50] [--keep] [--only N]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/firmware/crowded_element.h"
#include "app/firmware/device_file.h"

namespace {

using WRITER = std::function<void(std::FILE *, size_t)>;

// A shape pairs the label printed in the first result column with a writer that fills an open file
// up to about the requested byte count.
struct SHAPE {
    const char *name;
    WRITER write;
};

// Repeats a numbered piece until the file reaches the size.
void repeat(std::FILE *file, size_t size, const std::function<std::string(long)> &piece)
{
    // Pieces are added until written reaches size, so the file overshoots by less than one piece:
    // with size 100 and 30-byte pieces, four pieces give 120 bytes.
    size_t written = 0;
    for (long i = 0; written < size; ++i) {
        std::string text = piece(i);
        std::fputs(text.c_str(), file);
        written += text.size();
    }
}

// Formats one long into a format holding one %ld; snprintf cuts anything past 511 characters,
// since the 512-byte buffer also holds the terminator.
std::string numbered(const char *format, long number)
{
    char text[512];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// Each piece is a whole device with its own seven-digit number and one connect action, so a
// successful load should report one device per piece.
void write_many_devices(std::FILE *file, size_t size)
{
    repeat(file, size, [](long i) {
        return numbered("<device name-contains=\"KVX-%07ld\" platform=\"stm32\">\n"
                        "  <action name=\"connect\"><string value=\"*CLS\"/></action>\n</device>\n",
                        i);
    });
}

// Self-closing devices whose only attribute is a bare number give the most devices per megabyte.
void write_bare_devices(std::FILE *file, size_t size)
{
    repeat(file, size, [](long i) { return numbered("<device name-contains=\"%ld\"/>\n", i); });
}

// The keys differ only in their last seven digits, so any comparison of two keys walks the long
// shared prefix first.
void write_shared_prefix_devices(std::FILE *file, size_t size)
{
    repeat(file, size, [](long i) {
        return numbered("<device name-contains=\"QUENDRIS,KVX-100 PRECISION SOURCE MEASURE UNIT SERIES %07ld\"/>\n", i);
    });
}

// One element whose platform value fills the file: 1 MiB chunks of 'x' are written until written
// reaches size, so the value is size rounded up to whole MiB (50 MiB gives 50 chunks).
void write_huge_attribute(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"KVX-100\" platform=\"", file);
    std::string chunk(1 << 20, 'x');
    for (size_t written = 0; written < size; written += chunk.size())
        std::fputs(chunk.c_str(), file);
    std::fputs("\"/>\n", file);
}

// The same single long value, here as the device key instead of platform.
void write_huge_key(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"", file);
    std::string chunk(1 << 20, 'k');
    for (size_t written = 0; written < size; written += chunk.size())
        std::fputs(chunk.c_str(), file);
    std::fputs("\"/>\n", file);
}

void write_deep_nesting(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"KVX-100\">", file);
    // Each level costs 7 bytes ("<a>" plus "</a>"), so size / 8 keeps the file under size:
    // 52,428,800 / 8 gives 6,553,600 levels and 45,875,200 bytes of tags.
    size_t depth = size / 8;
    for (size_t i = 0; i < depth; ++i)
        std::fputs("<a>", file);
    for (size_t i = 0; i < depth; ++i)
        std::fputs("</a>", file);
    std::fputs("</device>\n", file);
}

void write_many_empty_actions(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"KVX-100\">\n", file);
    // The line is identical every time, so the piece ignores its number.
    repeat(file, size, [](long) { return std::string("<action name=\"program\" help=\"again\"/>\n"); });
    std::fputs("</device>\n", file);
}

void write_many_ignored_children(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"KVX-100\"><action name=\"program\">\n", file);
    // Numbered note elements all sit inside one action, and the closing tags follow only after the
    // size is reached.
    repeat(file, size, [](long i) { return numbered("<note value=\"%ld\"/>\n", i); });
    std::fputs("</action></device>\n", file);
}

void write_many_attributes(std::FILE *file, size_t size)
{
    std::fputs("<device name-contains=\"KVX-100\"", file);
    // Attributes a0, a1, a2 and so on with empty values all land on one start tag, which is closed
    // after repeat returns.
    repeat(file, size, [](long i) { return numbered(" a%ld=\"\"", i); });
    std::fputs("/>\n", file);
}

// The worst the guard lets through: every element at the limit, with long names that differ
// only at their ends.
void write_elements_at_attribute_limit(std::FILE *file, size_t size)
{
    // Every element carries name-contains plus ELEMENT_ATTRIBUTE_LIMIT - 1 numbered attributes, so
    // exactly the limit; the three-digit numbers keep the names of equal length.
    repeat(file, size, [](long i) {
        std::string text = numbered("<device name-contains=\"KVX-%07ld\"", i);
        for (int a = 1; a < ELEMENT_ATTRIBUTE_LIMIT; ++a)
            text += numbered(" attribute-with-a-long-shared-name-%03ld=\"\"", a);
        return text + "/>\n";
    });
}

void write_duplicate_at_end(std::FILE *file, size_t size)
{
    write_many_devices(file, size);
    // The extra key matches that of piece 0 except in letter case, and it comes after every other
    // device in the file.
    std::fputs("<device name-contains=\"kvx-0000000\"/>\n", file);
}

// The position in this table is the index given to --only and the name of the shape's file.
const std::vector<SHAPE> SHAPES = {
    {"many devices", write_many_devices},
    {"many bare devices", write_bare_devices},
    {"devices sharing a long prefix", write_shared_prefix_devices},
    {"duplicate device at the end", write_duplicate_at_end},
    {"one huge attribute", write_huge_attribute},
    {"one huge name-contains", write_huge_key},
    {"deep nesting", write_deep_nesting},
    {"many empty program actions", write_many_empty_actions},
    {"many ignored elements", write_many_ignored_children},
    {"many attributes on one element", write_many_attributes},
    {"elements at the attribute limit", write_elements_at_attribute_limit},
};

// Processor seconds (user + system) of this process so far: on a busy machine the wall time
// says more about the other processes than about the load.
double processor_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added separately; each microsecond field stays below one
    // million, so the sum only needs a division.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string first_line(const std::string &text)
{
    // Cuts at the first newline (the whole text if there is none), then keeps at most 100
    // characters, marking a cut with "...".
    std::string line = text.substr(0, text.find('\n'));
    return line.size() > 100 ? line.substr(0, 100) + "..." : line;
}

} // namespace

int main(int argc, char **argv)
{
    size_t megabytes = 50;
    bool keep = false;
    // Negative runs every shape; a number past the last index runs none.
    int only = -1; // index of the one shape to run
    for (int i = 1; i < argc; ++i) {
        // Unknown arguments are skipped, as is a value flag that ends the list; a non-numeric
        // --megabytes gives 0, which leaves only each shape's fixed tags.
        if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc)
            megabytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = std::atoi(argv[++i]);
    }
    char folder[] = "/tmp/korvex-device-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so folder holds the created path afterwards.
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("%-32s %6s %8s %8s  %s\n", "shape", "MB", "wall s", "cpu s", "result");
    for (const SHAPE &shape : SHAPES) {
        // Subtracting the start of SHAPES from the element's address yields its index.
        if (only >= 0 && &shape - SHAPES.data() != only)
            continue;
        std::string path = std::string(folder) + "/" + std::to_string(&shape - SHAPES.data()) + ".xml";
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        // The shift turns megabytes into bytes: 50 gives 52,428,800.
        shape.write(file, megabytes << 20);
        // Read before fclose: the real size, including any overshoot past the request.
        double size_mb = static_cast<double>(std::ftell(file)) / (1 << 20);
        std::fclose(file);

        DEVICE_TABLE table;
        std::string message;
        // Both clocks bracket only load_device_file, so writing the file is not counted.
        auto start = std::chrono::steady_clock::now();
        double start_cpu = processor_seconds();
        bool loaded = load_device_file(path, table, message);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpu_seconds = processor_seconds() - start_cpu;
        std::string result = loaded ? std::to_string(table.size()) + " devices" : "refused: " + first_line(message);
        std::printf("%-32s %6.1f %8.2f %8.2f  %s\n", shape.name, size_mb, seconds, cpu_seconds, result.c_str());
        // Flushed so each row shows as soon as its shape finishes, even when stdout is a pipe.
        std::fflush(stdout);
        if (!keep)
            std::remove(path.c_str());
    }
    // With --keep off every file was removed above, so rmdir finds the folder empty.
    if (!keep)
        rmdir(folder);
    return 0;
}
