/*
 * Scans bytes one at a time, carrying after_cr_ across calls so that a CRLF split between reads is
 * still seen.
 */
#include "connect/line_splitter.h"

void LINE_SPLITTER::feed(std::string_view data, bool quiet, std::vector<LINE> &lines)
{
    for (char c : data) {
        bool lf_of_crlf = after_cr_ && c == '\n';
        after_cr_ = c == '\r';
        if (lf_of_crlf) {
            // The line was given out at its CR; the LF goes with the raw bytes of the next.
            if (!lines.empty() && pending_raw_.empty())
                lines.back().raw += c;
            else
                pending_raw_ += c;
            continue;
        }
        pending_raw_ += c;
        if (c == '\r' || c == '\n') {
            give_out(lines);
            continue;
        }
        pending_ += c;
        if (pending_.size() >= LINE_LIMIT)
            give_out(lines);
    }
    // A leftover of raw bytes only, such as a lone LF, is kept even when quiet.
    if (quiet && !pending_.empty())
        give_out(lines);
}

void LINE_SPLITTER::give_out(std::vector<LINE> &lines)
{
    lines.push_back({std::move(pending_), std::move(pending_raw_)});
    pending_.clear();
    pending_raw_.clear();
}

void LINE_SPLITTER::reset()
{
    pending_.clear();
    pending_raw_.clear();
    after_cr_ = false;
}
