#include "config/XmlNames.h"

#include <filesystem>
#include <system_error>

bool XmlNameIs(const char* name, std::string_view wanted) {
    for (const char c : wanted) {
        const char lower = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (lower != c) return false;
        ++name;
    }
    return *name == '\0';
}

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
    return pugi::as_wide(AttributeNamed(node, name).value());
}

pugi::xml_parse_result LoadXmlFile(pugi::xml_document& document, const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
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
