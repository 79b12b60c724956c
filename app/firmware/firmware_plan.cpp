/*
 * Turns a device action's strings into a firmware plan for one HEX file, and later into each run's
 * argument vector. plan_firmware walks the strings in order. string_applies decides which strings
 * count, using one shared filter_matched flag, and a PLANNER takes each applying string: plain
 * values gather into runs, and directives split them. The planner's post-delay and serflash flag
 * carry from run to run until a later string changes them, and the first error stops all further
 * collection. resolve_arguments expands the "$" values of one RUN step against whatever context it
 * is given.
 */
#include "app/firmware/firmware_plan.h"

#include <cstdio>
#include <cstdlib>

#include "util/text_match.h"

namespace {

constexpr size_t SECTION_LENGTH = 31;

// True only when every comma-separated part of the filter is loosely contained in the file name,
// so "boot,v2" needs both "boot" and "v2". The last part is found when find returns npos, and
// substr then takes the rest.
bool contains_every_part(std::string_view file_name, std::string_view filter)
{
    while (true) {
        size_t comma = filter.find(',');
        if (!contains_loosely(file_name, filter.substr(0, comma)))
            return false;
        if (comma == std::string_view::npos)
            return true;
        filter.remove_prefix(comma + 1);
    }
}

// atoi reads the integer that starts at offset, so a missing or non-numeric tail gives 0; ">mswait
// 250" with offset 8 gives 250.
int number_after(std::string_view value, size_t offset)
{
    if (value.size() <= offset)
        return 0;
    return std::atoi(std::string(value.substr(offset)).c_str());
}

// Where a "$filename" value's own section text starts, or npos: after its last comma.
size_t section_start(std::string_view value)
{
    size_t comma = value.rfind(',');
    return comma == std::string_view::npos ? comma : comma + 1;
}

class PLANNER {
public:
    // Counts the fixed leading arguments that resolve_arguments adds: "korvex.exe", plus "-check"
    // when check is set.
    explicit PLANNER(const FIRMWARE_CONTEXT &context) : base_count_(context.check ? 2 : 1) {}

    void add(std::string_view value)
    {
        // After the first error every further string is ignored, and finish then drops the steps.
        if (!plan_.error.empty())
            return;
        plan_.something_done = true;
        if (!value.empty() && value.front() == '>') {
            // Every string that begins with '>' ends the run collected so far, a directive
            // the parser does not know included; that one then starts the next run.
            flush();
            if (directive(value))
                return;
        }
        argument(value);
    }

    FIRMWARE_PLAN finish()
    {
        if (plan_.error.empty())
            flush();
        else
            plan_.steps.clear();
        return std::move(plan_);
    }

private:
    void flush()
    {
        // A directive that comes first, or two directives in a row, leave no values and so add no
        // empty run.
        if (values_.empty())
            return;
        FIRMWARE_STEP run;
        run.values = std::move(values_);
        // A run takes the post-delay in force when it closes, so a "secs" value anywhere among its
        // arguments applies to it. The serflash flag changes only in directive, which flushes
        // first, so that flag affects the runs after the directive.
        run.postdelay_s = postdelay_s_;
        run.force_serflash = force_serflash_;
        plan_.steps.push_back(std::move(run));
        // Cleared after the move because a moved-from vector is only guaranteed valid, not empty.
        values_.clear();
    }

    bool directive(std::string_view value)
    {
        FIRMWARE_STEP step;
        if (starts_with_nocase(value, ">mswait ")) {
            step.kind = FIRMWARE_STEP_KIND::MSWAIT;
            // 8 is the length of ">mswait "; the prefixes below are skipped the same way (12, 6
            // and 5 characters).
            step.milliseconds = number_after(value, 8);
        } else if (starts_with_nocase(value, ">xmit-stm32 ")) {
            step.kind = FIRMWARE_STEP_KIND::XMIT;
            step.text = value.substr(12);
        } else if (starts_with_nocase(value, ">xmit ")) {
            step.kind = FIRMWARE_STEP_KIND::XMIT;
            step.text = value.substr(6);
        } else if (starts_with_nocase(value, ">red ")) {
            step.kind = FIRMWARE_STEP_KIND::RED;
            step.text = value.substr(5);
        } else {
            return false;
        }
        // Every XMIT directive sets the flag anew: ">xmit-stm32 " turns serflash on for the
        // following runs, and a plain ">xmit " turns it off.
        if (step.kind == FIRMWARE_STEP_KIND::XMIT)
            force_serflash_ = starts_with_nocase(value, ">xmit-stm32 ");
        plan_.steps.push_back(std::move(step));
        return true;
    }

    void argument(std::string_view value)
    {
        // A "secs" string is a setting, not an argument. Offset 5 skips "secs" and one separator,
        // so "secs 30" sets a 30-second post-delay for the run being collected and for later ones.
        if (starts_with_nocase(value, "secs")) {
            postdelay_s_ = number_after(value, 5);
            std::printf("postdelay_secs = %d\n", postdelay_s_);
            return;
        }
        // Keeps the whole vector at 16 entries at most. With "-check" the base is 2, so a run
        // holds 14 values, and a 15th gives 2 + 14 = 16 and the error.
        if (base_count_ + values_.size() >= firmware_limits::ARGUMENTS) {
            plan_.error = "Too many arguments for one bootloader library run (at most 16)";
            return;
        }
        values_.emplace_back(value);
    }

    size_t base_count_;
    std::vector<std::string> values_;
    int postdelay_s_ = firmware_limits::DEFAULT_POSTDELAY_S;
    bool force_serflash_ = false;
    FIRMWARE_PLAN plan_;
};

} // namespace

std::string_view hex_file_name(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool file_name_compatible(std::string_view filter, std::string_view file_name)
{
    return filter.empty() || contains_loosely(file_name, filter);
}

bool string_applies(std::string_view filter, std::string_view file_name, bool &filter_matched)
{
    // An unfiltered string applies only until a plain filter has matched, and never sets the flag
    // itself.
    if (filter.empty())
        return !filter_matched;
    // A filter containing " only" is matched as one text, with commas not split, against the part
    // before " only". Like an unfiltered string, it stops applying once a plain filter has
    // matched.
    size_t only = find_nocase(filter, " only");
    if (only != std::string_view::npos)
        return !filter_matched && contains_loosely(file_name, filter.substr(0, only));
    if (!contains_every_part(file_name, filter))
        return false;
    // From here on, every later unfiltered and " only" string of this action is shut out.
    filter_matched = true;
    return true;
}

std::string resolve_argument(std::string_view value, const FIRMWARE_CONTEXT &context)
{
    std::string text;
    if (starts_with_nocase(value, "$filename")) {
        size_t section = section_start(value);
        text = context.hex_path;
        // Only the section is cut to 31 characters before it is appended; "$filename,boot" becomes
        // the HEX path, a comma and "boot".
        if (section != std::string_view::npos)
            text.append(",").append(cut_text(value.substr(section), SECTION_LENGTH));
    } else if (equals_nocase(value, "$port")) {
        text = context.port;
    } else if (equals_nocase(value, "$baud")) {
        text = std::to_string(context.baud);
    } else {
        text = value;
    }
    return cut_text(text, firmware_limits::ARGUMENT_LENGTH);
}

std::vector<std::string> resolve_arguments(const FIRMWARE_STEP &run, const FIRMWARE_CONTEXT &context)
{
    std::vector<std::string> arguments = {"korvex.exe"};
    if (context.check)
        arguments.push_back("-check");
    for (const std::string &value : run.values)
        arguments.push_back(resolve_argument(value, context));
    return arguments;
}

FIRMWARE_PLAN plan_firmware(const std::vector<DEVICE_STRING> &strings, const FIRMWARE_CONTEXT &context)
{
    PLANNER planner(context);
    std::string_view file_name = hex_file_name(context.hex_path);
    // Shared by all strings in their order, so a matching plain filter affects only the strings
    // after it.
    bool filter_matched = false;
    for (const DEVICE_STRING &string : strings)
        if (string_applies(string.filename_contains, file_name, filter_matched))
            planner.add(string.value);
    return planner.finish();
}
