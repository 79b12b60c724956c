#include "app/firmware/crowded_element.h"

#include <algorithm>

namespace {

// Walks the text once, counting lines as it goes.
class ELEMENT_SCANNER {
public:
    ELEMENT_SCANNER(std::string_view text, int limit) : text_(text), limit_(limit) {}

    int find()
    {
        while (advance_to('<')) {
            int tag_line = line_;
            if (skipped_markup())
                continue;
            if (attributes_of_start_tag() > limit_)
                return tag_line;
        }
        return 0;
    }

private:
    // Moves to the next c (or the end); true when it was found. Passes over c itself.
    bool advance_to(char c)
    {
        size_t found = text_.find(c, position_);
        size_t end = found == std::string_view::npos ? text_.size() : found + 1;
        line_ += static_cast<int>(std::count(text_.begin() + static_cast<long>(position_),
                                             text_.begin() + static_cast<long>(end), '\n'));
        position_ = end;
        return found != std::string_view::npos;
    }

    // Moves past the next terminator (or to the end).
    void skip_past(std::string_view terminator)
    {
        size_t found = text_.find(terminator, position_);
        size_t end = found == std::string_view::npos ? text_.size() : found + terminator.size();
        line_ += static_cast<int>(std::count(text_.begin() + static_cast<long>(position_),
                                             text_.begin() + static_cast<long>(end), '\n'));
        position_ = end;
    }

    bool next_is(std::string_view prefix) const { return text_.substr(position_).starts_with(prefix); }

    // Just after a '<': passes over a comment, CDATA section, declaration, processing
    // instruction or end tag, as the parser would read it; false at a start tag.
    bool skipped_markup()
    {
        if (next_is("!--"))
            skip_past("-->");
        else if (next_is("![CDATA["))
            skip_past("]]>");
        else if (next_is("?"))
            skip_past("?>");
        else if (next_is("!") || next_is("/"))
            skip_past(">");
        else
            return false;
        return true;
    }

    // Just after the '<' of a start tag: every well-formed attribute has exactly one '='
    // outside its quoted value. Ends past the tag's '>'.
    int attributes_of_start_tag()
    {
        int count = 0;
        while (position_ < text_.size()) {
            char c = text_[position_++];
            if (c == '>')
                break;
            if (c == '\n')
                ++line_;
            else if (c == '=')
                ++count;
            else if (c == '"' || c == '\'')
                advance_to(c);
            if (count > limit_)
                break;
        }
        return count;
    }

    std::string_view text_;
    int limit_;
    size_t position_ = 0;
    int line_ = 1;
};

} // namespace

int find_crowded_element(std::string_view text, int limit)
{
    return ELEMENT_SCANNER(text, limit).find();
}
