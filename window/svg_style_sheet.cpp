/*
 * Parses the rules of an SVG document's style sheets and applies them to tinyxml2 elements. add
 * strips comments, skips at-rules and passes each selector list with its declaration block to
 * add_rule. add_rule parses every comma-separated selector and files its index under the id, first
 * class or element name of its last compound, or in others_. apply collects candidates from those
 * indexes and checks each one right to left against the element and its ancestors. It then hands
 * the declarations of the matches to SVG_STYLE::apply_declarations in order of specificity. work_
 * counts compound comparisons across all apply calls on the sheet; once it passes WORK_LIMIT,
 * nothing matches any more.
 */
#include "window/svg_style_sheet.h"

#include <algorithm>
#include <cstring>
#include <tinyxml2.h>

#include "window/svg_gradient_reader.h"
#include "window/svg_style.h"

namespace {

// The cap on selectors kept over all sheets added to this object; add stops reading once it is
// reached.
constexpr size_t SELECTOR_LIMIT = 65536;
// The cap on compounds in one selector; parse_selector rejects a selector that goes past it.
constexpr size_t COMPOUND_LIMIT = 16;
// Compounds compared for a whole document: a hostile sheet of long descendant selectors
// over a deep document could otherwise take minutes. Past it no rule matches any more.
constexpr size_t WORK_LIMIT = 4000000;

bool is_space(char c)
{
    // Form feed counts as space here, unlike in the trimming of SVG_STYLE.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool is_name_character(char c)
{
    // Bytes from 0x80 up count as name characters, so UTF-8 names stay whole.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The sheet without comments and the HTML comment markers a sheet may be wrapped in.
std::string without_comments(const char *text)
{
    std::string css;
    for (const char *p = text; *p != 0;) {
        if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            // An unterminated comment drops the rest of the sheet.
            if (end == nullptr)
                break;
            p = end + 2;
            css += ' ';
        } else if (std::strncmp(p, "<!--", 4) == 0 || std::strncmp(p, "-->", 3) == 0) {
            // The HTML markers are each replaced by a space and their contents are kept.
            p += *p == '<' ? 4 : 3;
            css += ' ';
        } else {
            css += *p++;
        }
    }
    return css;
}

// The end of an at-rule starting at p: after its ';' or its balanced block.
size_t skip_at_rule(const std::string &css, size_t p)
{
    // "@import x;" ends just after its ';'. "@media s { rect { fill: red } }" ends after the '}'
    // that brings depth back to zero. A stray '}' at depth 0 also ends the rule, and an unbalanced
    // block runs to the end of the text.
    int depth = 0;
    for (; p < css.size(); ++p) {
        if (css[p] == ';' && depth == 0)
            return p + 1;
        if (css[p] == '{')
            ++depth;
        else if (css[p] == '}' && --depth <= 0)
            return p + 1;
    }
    return p;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    // Starting with one empty part means even empty text yields one part. "a,,b" yields an empty
    // middle part, which parse_selector rejects.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

const tinyxml2::XMLElement *parent_of(const tinyxml2::XMLElement *element)
{
    // The root element's parent is the document, which is not an element, so the ancestor walk
    // ends there with null.
    return element->Parent() != nullptr ? element->Parent()->ToElement() : nullptr;
}

bool has_class(const tinyxml2::XMLElement *element, const std::string &name)
{
    const char *classes = element->Attribute("class");
    if (classes == nullptr)
        return false;
    // Class tokens are separated by whitespace and compared exactly and case-sensitively against
    // name.
    for (const char *p = classes; *p != 0;) {
        while (is_space(*p))
            ++p;
        const char *start = p;
        while (*p != 0 && !is_space(*p))
            ++p;
        if (static_cast<size_t>(p - start) == name.size() && std::strncmp(start, name.data(), name.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

void SVG_STYLE_SHEET::add(const char *text)
{
    // A null sheet text adds nothing.
    if (text == nullptr)
        return;
    const std::string css = without_comments(text);
    size_t p = 0;
    while (p < css.size() && selectors_.size() < SELECTOR_LIMIT) {
        while (p < css.size() && is_space(css[p]))
            ++p;
        // At-rules are dropped whole, including any rules nested in their blocks.
        if (p < css.size() && css[p] == '@') {
            p = skip_at_rule(css, p);
            continue;
        }
        const size_t open = css.find('{', p);
        // Text with no further '{' cannot start a rule and is ignored.
        if (open == std::string::npos)
            break;
        // The block ends at the first '}' with no nesting; a missing '}' takes the rest of the
        // sheet as declarations.
        size_t close = css.find('}', open);
        if (close == std::string::npos)
            close = css.size();
        // The selector text runs from p to the '{'; its surrounding spaces are handled by
        // parse_selector.
        add_rule(css.substr(p, open - p), css.substr(open + 1, close - open - 1));
        // When close is the text's size, p goes past the end and the loop condition stops it.
        p = close + 1;
    }
}

void SVG_STYLE_SHEET::add_rule(const std::string &selectors, const std::string &declarations)
{
    // The rule index is the next slot of declarations_. That slot is filled only when at least one
    // selector parsed, so every stored index points at its own block.
    const size_t rule = declarations_.size();
    bool any = false;
    for (const std::string &text : split(selectors, ',')) {
        SELECTOR selector;
        // A selector that fails to parse is dropped alone. In "rect, g:hover", rect still gets the
        // block.
        if (selectors_.size() < SELECTOR_LIMIT && parse_selector(text, selector)) {
            selector.rule = rule;
            const COMPOUND &last = selector.compounds.back();
            const size_t index = selectors_.size();
            // Indexing uses the last compound because matching starts at the element itself. Only
            // the first class serves as a key; matching still checks every class.
            if (!last.id.empty())
                by_id_[last.id].push_back(index);
            else if (!last.classes.empty())
                by_class_[last.classes.front()].push_back(index);
            else if (!last.type.empty())
                by_type_[last.type].push_back(index);
            else
                others_.push_back(index);
            selectors_.push_back(std::move(selector));
            any = true;
        }
    }
    if (any)
        declarations_.push_back(declarations);
}

bool SVG_STYLE_SHEET::parse_selector(const std::string &text, SELECTOR &selector)
{
    COMPOUND current;
    bool open = false;      // current holds something
    bool child = false;     // a '>' came before current
    // Closes the compound being built and records whether a '>' came before it. With nothing open,
    // it does nothing and keeps the pending '>'.
    auto finish = [&]() {
        if (open) {
            current.child = child;
            selector.compounds.push_back(std::move(current));
            current = COMPOUND{};
            open = false;
            child = false;
        }
    };
    size_t i = 0;
    auto name = [&]() {
        const size_t start = i;
        while (i < text.size() && is_name_character(text[i]))
            ++i;
        return text.substr(start, i - start);
    };
    while (i < text.size()) {
        const char c = text[i];
        // Whitespace ends a compound, so "g rect" is two compounds joined as descendants, while
        // "rect.a" stays one.
        if (is_space(c)) {
            finish();
            ++i;
        } else if (c == '>') {
            finish();
            // A '>' with nothing before it, or a second '>' in a row, rejects the selector.
            if (selector.compounds.empty() || child)
                return false;
            child = true;
            ++i;
        } else if (c == '*' && !open) {
            open = true;
            ++i;
        } else if ((c == '.' || c == '#') && i + 1 < text.size() && is_name_character(text[i + 1])) {
            ++i;
            if (c == '.')
                current.classes.push_back(name());
            else if (current.id.empty())
                current.id = name();
            else
                return false;
            open = true;
        } else if (c == '[') {
            if (!parse_attribute(text, i, current))
                return false;
            open = true;
        } else if (is_name_character(c) && !open) {
            current.type = name();
            open = true;
        } else {
            return false;  // attributes, pseudo-classes, sibling combinators, stray characters
        }
        // Once COMPOUND_LIMIT compounds are complete and text remains, the selector is rejected.
        if (selector.compounds.size() >= COMPOUND_LIMIT)
            return false;
    }
    // A selector ending in '>' is rejected.
    if (child && !open)
        return false;
    finish();
    // An id counts 10000, each class or attribute counts 100 and an element name counts 1. "g
    // rect.a" scores 1 + 101 = 102, and "#b" scores 10000.
    for (const COMPOUND &compound : selector.compounds)
        selector.specificity += (compound.id.empty() ? 0 : 10000) +
                                static_cast<int>(compound.classes.size() + compound.attributes.size()) * 100 +
                                (compound.type.empty() ? 0 : 1);
    // Empty or all-blank text gives no compounds and is rejected.
    return !selector.compounds.empty();
}

// "[name]" or "[name OP value]" from text[i] on (at the '['); i ends after the ']'.
bool SVG_STYLE_SHEET::parse_attribute(const std::string &text, size_t &i, COMPOUND &compound)
{
    COMPOUND::ATTRIBUTE attribute;
    auto skip_spaces = [&]() {
        while (i < text.size() && is_space(text[i]))
            ++i;
    };
    ++i;
    skip_spaces();
    // Names may contain ':' so prefixed attributes such as xlink:href can be selected.
    while (i < text.size() && (is_name_character(text[i]) || text[i] == ':'))
        attribute.name += text[i++];
    skip_spaces();
    if (attribute.name.empty() || i >= text.size())
        return false;
    if (text[i] != ']') {
        // A two-character operator is stored by its first character; a lone '=' is stored as '='.
        if (std::strchr("~|^$*", text[i]) != nullptr && i + 1 < text.size() && text[i + 1] == '=')
            attribute.operation = text[i++];
        else if (text[i] == '=')
            attribute.operation = '=';
        else
            return false;
        ++i;
        skip_spaces();
        // A quoted value runs to its matching quote and may hold any character; an unquoted value
        // holds only name characters.
        const char quote = i < text.size() && (text[i] == '"' || text[i] == '\'') ? text[i++] : 0;
        while (i < text.size() && (quote != 0 ? text[i] != quote : is_name_character(text[i])))
            attribute.value += text[i++];
        // A missing closing quote rejects the attribute; otherwise i steps past the quote.
        if (quote != 0 && i++ >= text.size())
            return false;
        skip_spaces();
        if (i >= text.size() || text[i] != ']')
            return false;
    }
    // Steps past the ']' so the caller continues after the attribute.
    ++i;
    compound.attributes.push_back(std::move(attribute));
    return true;
}

bool SVG_STYLE_SHEET::matches(const COMPOUND::ATTRIBUTE &attribute, const tinyxml2::XMLElement *element)
{
    const char *found = element->Attribute(attribute.name.c_str());
    // An absent attribute never matches, whatever the operator.
    if (found == nullptr)
        return false;
    const std::string value(found);
    const std::string &wanted = attribute.value;
    switch (attribute.operation) {
    case 0:
        return true;
    case '=':
        return value == wanted;
    case '~': {
        // Padding with spaces finds whole words. For the value "a b", " a b " contains " b ",
        // while "ab" would not match "b".
        const std::string padded = " " + value + " ";
        return !wanted.empty() && padded.find(" " + wanted + " ") != std::string::npos;
    }
    case '|':
        // Matches the exact value or the value followed by '-', so "en" matches "en" and "en-US".
        return value == wanted || value.rfind(wanted + "-", 0) == 0;
    case '^':
        return !wanted.empty() && value.rfind(wanted, 0) == 0;
    case '$':
        return !wanted.empty() && value.size() >= wanted.size() &&
               value.compare(value.size() - wanted.size(), wanted.size(), wanted) == 0;
    default:
        // Any other operator is '*', a substring test; here and for '^' and '$' an empty wanted
        // value never matches.
        return !wanted.empty() && value.find(wanted) != std::string::npos;
    }
}

bool SVG_STYLE_SHEET::matches(const COMPOUND &compound, const tinyxml2::XMLElement *element)
{
    // Each empty part of the compound accepts any element; every part that is present must match.
    if (!compound.type.empty() && compound.type != local_name(element))
        return false;
    if (!compound.id.empty()) {
        const char *id = element->Attribute("id");
        if (id == nullptr || compound.id != id)
            return false;
    }
    return std::all_of(compound.classes.begin(), compound.classes.end(),
                       [&](const std::string &name) { return has_class(element, name); }) &&
           std::all_of(compound.attributes.begin(), compound.attributes.end(),
                       [&](const COMPOUND::ATTRIBUTE &attribute) { return matches(attribute, element); });
}

bool SVG_STYLE_SHEET::matches_within_budget(const SELECTOR &selector, const tinyxml2::XMLElement *element) const
{
    // parse_selector never stores a selector without compounds, so k starts at a valid index. The
    // last compound must match the element itself.
    size_t k = selector.compounds.size() - 1;
    ++work_;
    if (!matches(selector.compounds[k], element))
        return false;
    const tinyxml2::XMLElement *node = element;
    // Walks right to left. A descendant link takes the nearest ancestor that matches the earlier
    // compound; a child link tests only the direct parent. Every comparison adds to work_, and
    // passing WORK_LIMIT fails the match.
    while (k > 0) {
        const bool child = selector.compounds[k].child;
        --k;
        node = parent_of(node);
        while (node != nullptr && ++work_ <= WORK_LIMIT && !matches(selector.compounds[k], node)) {
            if (child)
                return false;
            node = parent_of(node);
        }
        if (node == nullptr || work_ > WORK_LIMIT)
            return false;
    }
    return true;
}

std::vector<size_t> SVG_STYLE_SHEET::candidates(const tinyxml2::XMLElement *element) const
{
    // Selectors without an id, class or name in their last compound are tried on every element.
    std::vector<size_t> found = others_;
    auto add = [&](const std::unordered_map<std::string, std::vector<size_t>> &index, const std::string &key) {
        auto it = index.find(key);
        if (it != index.end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    };
    if (const char *id = element->Attribute("id"))
        add(by_id_, id);
    add(by_type_, local_name(element));
    if (const char *classes = element->Attribute("class")) {
        // Scanning the class tokens also counts toward work_, so a huge class attribute cannot
        // bypass the budget.
        for (const char *p = classes; *p != 0 && ++work_ <= WORK_LIMIT;) {
            while (is_space(*p))
                ++p;
            const char *start = p;
            while (*p != 0 && !is_space(*p))
                ++p;
            if (p > start)
                add(by_class_, std::string(start, static_cast<size_t>(p - start)));
        }
    }
    // A class named twice must not apply its rules twice.
    std::sort(found.begin(), found.end());
    // Sorting by index also puts the candidates in written order, which the stable sort in apply
    // keeps among equal specificities.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void SVG_STYLE_SHEET::apply(const tinyxml2::XMLElement *element, SVG_STYLE &style) const
{
    // Once the budget is spent, every later element gets no sheet rules at all.
    if (element == nullptr || work_ > WORK_LIMIT || selectors_.empty())
        return;
    std::vector<const SELECTOR *> matching;
    for (size_t index : candidates(element))
        if (matches_within_budget(selectors_[index], element))
            matching.push_back(&selectors_[index]);
    // Sorting ascending means the most specific declarations are applied last and override the
    // others.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const SELECTOR *a, const SELECTOR *b) { return a->specificity < b->specificity; });
    for (const SELECTOR *selector : matching)
        style.apply_declarations(declarations_[selector->rule].c_str());
}
