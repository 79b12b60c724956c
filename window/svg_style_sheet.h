// SVG_STYLE_SHEET: the rules of an SVG document's <style> elements, applied to its elements
// between their presentation attributes and their style attribute. Selectors of element
// names, classes, ids, attributes ("[a]", "[a=v]", "~=", "|=", "^=", "$=", "*=") and "*",
// compounds of them ("rect.a#b") and descendant and child combinators; a selector with
// anything else (pseudo-classes, sibling combinators) matches nothing, and at-rules are
// skipped. Private to the window layer.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct SVG_STYLE;

namespace tinyxml2 {
class XMLElement;
}

class SVG_STYLE_SHEET {
public:
    // Adds the rules of one sheet; those past the limits are dropped.
    void add(const char *text);
    // Applies the declarations of the rules that match the element, the least specific first
    // and, at equal specificity, in the order written.
    void apply(const tinyxml2::XMLElement *element, SVG_STYLE &style) const;
    bool empty() const { return selectors_.empty(); }

private:
    struct COMPOUND {
        std::string type;                  // empty: any element
        std::string id;
        std::vector<std::string> classes;
        struct ATTRIBUTE {
            std::string name;
            char operation = 0;            // 0: present, '=', or the first character of ~= |= ^= $= *=
            std::string value;
        };
        std::vector<ATTRIBUTE> attributes;
        bool child = false;                // joined to the compound on its left by '>'
    };
    struct SELECTOR {
        std::vector<COMPOUND> compounds;   // left to right
        int specificity = 0;
        size_t rule = 0;
    };

    static bool parse_selector(const std::string &text, SELECTOR &selector);
    static bool parse_attribute(const std::string &text, size_t &i, COMPOUND &compound);
    static bool matches(const COMPOUND::ATTRIBUTE &attribute, const tinyxml2::XMLElement *element);
    static bool matches(const COMPOUND &compound, const tinyxml2::XMLElement *element);
    void add_rule(const std::string &selectors, const std::string &declarations);
    bool matches_within_budget(const SELECTOR &selector, const tinyxml2::XMLElement *element) const;

    // The selectors that may match an element, in the order written.
    std::vector<size_t> candidates(const tinyxml2::XMLElement *element) const;

    std::vector<SELECTOR> selectors_;
    // Selectors by what their last compound asks for: an id, else a class, else an element
    // name, else nothing of these.
    std::unordered_map<std::string, std::vector<size_t>> by_id_, by_class_, by_type_;
    std::vector<size_t> others_;
    std::vector<std::string> declarations_;  // per rule
    mutable size_t work_ = 0;                // compounds compared so far
};
