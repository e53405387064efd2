/*
 * Reads hand-edited XML through pugixml. Names are matched by lowering ASCII letters, and lookups
 * give pugixml's empty node or attribute when nothing matches. IsUtf8 validates text byte by byte.
 * WholeDocumentFault checks a document parsed as a fragment: first the top-level nodes, then every
 * element in a loop without recursion, asking RepeatedAttribute about each. LoadXmlFile hands
 * pugixml only regular files.
 */
#include "config/XmlNames.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// The name of an attribute that node has twice; null when it has none.
const char* RepeatedAttribute(const pugi::xml_node& node, bool namesInAnyCase) {
    // The names are copied in document order, lowered when case is ignored, so that a position
    // here matches a position among the node's attributes.
    std::vector<std::string> names;
    for (const pugi::xml_attribute attribute : node.attributes()) {
        std::string name = attribute.name();
        if (namesInAnyCase)
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        names.push_back(std::move(name));
    }
    // Fewer than two attributes cannot repeat.
    if (names.size() < 2) return nullptr;
    // A sorted copy puts equal names next to each other for adjacent_find, while the unsorted
    // names keep the order used to find the attribute again.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice == sorted.end()) return nullptr;
    // The index is that of the first occurrence of the repeated name. Walking that many attributes
    // returns the document's own name in its original case, not the lowered copy, which ends with
    // this call.
    size_t index = static_cast<size_t>(std::find(names.begin(), names.end(), *twice) - names.begin());
    pugi::xml_attribute attribute = node.first_attribute();
    while (index-- > 0) attribute = attribute.next_attribute();
    return attribute.name();
}

}  // namespace

// Only name is lowered, so wanted must already be in small letters. "Root" matches "root", but
// "roots" fails at the final check because name has not ended.
bool XmlNameIs(const char* name, std::string_view wanted) {
    for (const char c : wanted) {
        const char lower = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (lower != c) return false;
        ++name;
    }
    return *name == '\0';
}

// Only direct children of document are searched, not deeper elements.
pugi::xml_node TopLevelElement(const pugi::xml_node& document, std::string_view name) {
    for (const pugi::xml_node node : document.children())
        if (node.type() == pugi::node_element && XmlNameIs(node.name(), name)) return node;
    return {};
}

pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_attribute attribute : node.attributes())
        if (XmlNameIs(attribute.name(), name)) return attribute;
    return {};
}

std::wstring AttributeText(const pugi::xml_node& node, std::string_view name) {
    // A missing attribute gives pugixml's empty value, so the result is an empty string.
    return pugi::as_wide(AttributeNamed(node, name).value());
}

bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xC0, 0xC1 and 0xF5 and above, and stray continuation bytes 0x80 to 0xBF,
        // fall to the else branch and are rejected.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1Fu;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0Fu;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07u;
        } else {
            return false;
        }
        // Rejects a sequence cut short by the end of the text.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = code << 6 | (next & 0x3Fu);
        }
        // Rejects overlong forms: C3 A9 decodes to 0x03 << 6 | 0x29 = 0xE9, which is at least 0x80
        // and passes, while E0 80 80 decodes to 0, below 0x800, and fails.
        const uint32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string WholeDocumentFault(const pugi::xml_document& document, bool namesInAnyCase) {
    // Text outside the root reaches this check only because kWholeDocumentParse keeps it.
    size_t roots = 0;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return "it has text outside its root element";
        if (node.type() == pugi::node_element && ++roots == 2) return "it has a second root element";
    }
    if (roots == 0) return "it has no root element";
    // Every element, without recursion: a deep document must not exhaust the stack.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (const char* name = RepeatedAttribute(node, namesInAnyCase))
            return std::string("element \"") + node.name() + "\" has attribute \"" + name + "\" twice";
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != document && !node.next_sibling()) node = node.parent();
        if (node == document) break;
        node = node.next_sibling();
    }
    return {};
}

pugi::xml_parse_result LoadXmlFile(pugi::xml_document& document, const std::string& path) {
    std::error_code error;
    // The error_code overload reports problems through error and does not throw.
    const auto status = std::filesystem::status(path, error);
    // This is checked before error, so a missing path is reported as not found rather than as an
    // I/O fault.
    if (status.type() == std::filesystem::file_type::not_found) {
        pugi::xml_parse_result missing;
        missing.status = pugi::status_file_not_found;
        return missing;
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        pugi::xml_parse_result unreadable;
        unreadable.status = pugi::status_io_error;
        return unreadable;
    }
    return document.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
}
