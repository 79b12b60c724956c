// A message source that keeps what it receives, for tests that check the exact messages of
// the stores and the parser.
#pragma once

#include <string>
#include <vector>

#include "util/src.h"

struct CAPTURED_MESSAGE {
    int level;
    std::string text;
    bool operator==(const CAPTURED_MESSAGE &) const = default;
};

class MESSAGE_CAPTURE : public SRC {
public:
    MESSAGE_CAPTURE() : SRC("", 0) {}
    bool output(SRC *, int level, const char *text) override
    {
        messages.push_back({level, text});
        return true;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &m : messages)
            out.push_back(m.text);
        return out;
    }
    std::vector<CAPTURED_MESSAGE> messages;
};
