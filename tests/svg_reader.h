// A small reader for the SVG that vibrel-host's plot writer produces, so the
// tests can check the picture's structure and not its bytes.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace svg_reader {

// Turns SVG text into a flat list of elements in document order and answers queries on such a
// list. ParseSvg walks the text once, sends character data and attribute values through Decode,
// and keeps a stack of the elements still open. Each start tag copies the names and classes found
// on that stack into its own Element, so a query needs no tree. Svg holds a list of this kind and
// filters it by element name, class or text. A failed parse gives an empty optional, not a partial
// list.
struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text;                  // character data directly inside, entities decoded
    std::vector<std::string> path;     // names of the enclosing elements
    std::vector<std::string> classes;  // of the enclosing elements and its own

    // True for an inherited class too: a text inside a group of class "axis" has "axis" without
    // naming it itself.
    bool Has(const std::string& cls) const {
        return std::find(classes.begin(), classes.end(), cls) != classes.end();
    }
    double Number(const std::string& attr) const {
        const auto it = attrs.find(attr);
        // NaN compares false with every number, so a test that expects a value fails on a missing
        // attribute instead of reading it as 0.
        if (it == attrs.end())
            return std::nan("");
        // strtod stops at the first character that is no part of a number: "12px" gives 12, and
        // text without a leading number gives 0.
        return std::strtod(it->second.c_str(), nullptr);
    }
};

// Decodes the five predefined entities and numeric references; anything
// else is an error.
inline bool Decode(const std::string& raw, std::string& out, std::string& error) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '<' || c == '>') {
            error = std::string("raw '") + c + "' in character data: " + raw;
            return false;
        }
        if (c != '&') {
            // Appends to what `out` already holds, so callers pass an empty string; after a
            // failure it keeps the part decoded so far.
            out += c;
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string::npos) {
            error = "unterminated entity in: " + raw;
            return false;
        }
        const std::string entity = raw.substr(i + 1, semi - i - 1);
        static const std::map<std::string, char> kNamed = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto it = kNamed.find(entity); it != kNamed.end())
            out += it->second;
        else if (entity.size() < 2 || entity[0] != '#') {
            error = "unknown entity &" + entity + ";";
            return false;
        }
        // Continues behind the semicolon, so decoded characters are not scanned again: "&amp;lt;"
        // becomes "&lt;" and not "<".
        i = semi;
    }
    return true;
}

inline bool IsNameChar(char c) {
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 may have.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
           c == '.';
}

// A small reader for the XML this writer produces: elements, quoted
// attributes and character data, no comments or declarations. Fails on
// anything unbalanced or unescaped.
inline std::optional<std::vector<Element>> ParseSvg(const std::string& svg, std::string& error) {
    std::vector<Element> elements;
    // Indexes, not pointers: push_back may move the elements while their parents are still open.
    // The innermost open element is last.
    std::vector<std::size_t> open;  // indexes into elements
    std::size_t i = 0;
    if (svg.rfind("<svg", 0) != 0) {
        error = "does not start with <svg";
        return std::nullopt;
    }
    bool closedRoot = false;
    while (i < svg.size()) {
        const std::size_t lt = svg.find('<', i);
        const std::string raw = svg.substr(i, lt == std::string::npos ? lt : lt - i);
        std::string text;
        if (!Decode(raw, text, error))
            return std::nullopt;
        if (open.empty()) {
            if (raw.find_first_not_of(" \n\r\t") != std::string::npos) {
                error = "text outside the root: " + raw;
                return std::nullopt;
            }
        } else {
            // Text is added piece by piece around children: in <text>a<tspan>b</tspan>c</text> the
            // text element gets "ac" and the tspan "b".
            elements[open.back()].text += text;
        }
        if (lt == std::string::npos)
            break;
        // Tested after the text before the tag, so white space behind the root passes but a second
        // element or a stray end tag does not.
        if (closedRoot) {
            error = "content after the root element";
            return std::nullopt;
        }
        i = lt + 1;
        if (svg.compare(i, 1, "/") == 0) {
            const std::size_t gt = svg.find('>', i);
            const std::string name = svg.substr(i + 1, gt - i - 1);
            // An end tag must name the innermost open element exactly, so crossed tags and white
            // space before the '>' are refused.
            if (open.empty() || elements[open.back()].name != name) {
                error = "unbalanced </" + name + ">";
                return std::nullopt;
            }
            open.pop_back();
            closedRoot = open.empty();
            i = gt + 1;
            continue;
        }
        Element e;
        while (i < svg.size() && IsNameChar(svg[i]))
            e.name += svg[i++];
        if (e.name.empty()) {
            error = "empty element name";
            return std::nullopt;
        }
        bool selfClosing = false;
        // Leaves only by a tag end or an error; at the end of the input no attribute name can be
        // read, so a cut-off tag ends here as a bad attribute.
        for (;;) {
            while (i < svg.size() && std::isspace(static_cast<unsigned char>(svg[i])))
                ++i;
            if (svg.compare(i, 2, "/>") == 0) {
                selfClosing = true;
                i += 2;
                break;
            }
            if (svg.compare(i, 1, ">") == 0) {
                ++i;
                break;
            }
            std::string attr;
            while (i < svg.size() && IsNameChar(svg[i]))
                attr += svg[i++];
            // The equals sign and a double quote must follow the name directly; single quotes and
            // spaces around the sign are errors.
            if (attr.empty() || svg.compare(i, 2, "=\"") != 0) {
                error = "bad attribute in <" + e.name + "> at " + svg.substr(i, 20);
                return std::nullopt;
            }
            i += 2;
            const std::size_t quote = svg.find('"', i);
            std::string value;
            if (quote == std::string::npos || !Decode(svg.substr(i, quote - i), value, error))
                return std::nullopt;
            // emplace leaves an existing entry alone and reports it, which is how a repeated
            // attribute is noticed.
            if (!e.attrs.emplace(attr, value).second) {
                error = "repeated attribute " + attr;
                return std::nullopt;
            }
            i = quote + 1;
        }
        // Runs from the root inwards before the element itself is stored, so `path` starts with
        // "svg" for a child of an <svg> root and leaves out the element's own name.
        for (std::size_t k : open) {
            e.path.push_back(elements[k].name);
            e.classes.insert(e.classes.end(), elements[k].classes.begin(),
                             elements[k].classes.end());
        }
        if (const auto own = e.attrs.find("class"); own != e.attrs.end()) {
            std::istringstream in(own->second);
            for (std::string c; in >> c;)
                e.classes.push_back(c);
        }
        // An open element's list already includes the classes of its ancestors, so copying every
        // level repeats names; only neighbouring repeats are dropped here.
        e.classes.erase(std::unique(e.classes.begin(), e.classes.end()), e.classes.end());
        elements.push_back(std::move(e));
        if (!selfClosing)
            open.push_back(elements.size() - 1);
        else
            closedRoot = open.empty();
    }
    if (!open.empty()) {
        error = "<" + elements[open.back()].name + "> is never closed";
        return std::nullopt;
    }
    return elements;
}

struct Svg {
    std::string text;
    std::vector<Element> elements;

    // An empty `cls` accepts every class. The pointers lead into this object's `elements`, so they
    // last only as long as that vector lives and is not changed.
    std::vector<const Element*> With(const std::string& name, const std::string& cls = "") const {
        std::vector<const Element*> found;
        for (const Element& e : elements)
            if (e.name == name && (cls.empty() || e.Has(cls)))
                found.push_back(&e);
        return found;
    }
    std::vector<std::string> Texts(const std::string& cls) const {
        std::vector<std::string> texts;
        for (const Element* e : With("text", cls))
            texts.push_back(e->text);
        return texts;
    }
    // Looks within one text element at a time, so a phrase split between an element and its child
    // is not found.
    bool HasText(const std::string& needle) const {
        return std::any_of(elements.begin(), elements.end(), [&](const Element& e) {
            return e.name == "text" && e.text.find(needle) != std::string::npos;
        });
    }
};

}  // namespace svg_reader
