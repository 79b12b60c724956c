#include "connect/line_splitter.h"

void LINE_SPLITTER::feed(std::string_view data, bool quiet, std::vector<std::string> &lines)
{
    for (char c : data) {
        bool lf_of_crlf = after_cr_ && c == '\n';
        after_cr_ = c == '\r';
        if (lf_of_crlf)
            continue;
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(pending_));
            pending_.clear();
            continue;
        }
        pending_ += c;
        if (pending_.size() >= LINE_LIMIT) {
            lines.push_back(std::move(pending_));
            pending_.clear();
        }
    }
    if (quiet && !pending_.empty()) {
        lines.push_back(std::move(pending_));
        pending_.clear();
    }
}

void LINE_SPLITTER::reset()
{
    pending_.clear();
    after_cr_ = false;
}
