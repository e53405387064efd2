// Reading the program's hand-editable XML files (config.xml, macro.xml, the
// key-map coordinates): element and attribute names are matched without
// regard to ASCII letter case, and what is missing reads as empty.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

// True when name equals wanted (written in small letters) in any letter case.
bool XmlNameIs(const char* name, std::string_view wanted);

// The first element at the top level of document with that name; an empty node when none.
pugi::xml_node TopLevelElement(const pugi::xml_node& document, std::string_view name);

// The first attribute of node with that name; an empty attribute (value "") when none.
pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name);

// The attribute's text as a wide string; empty when node has no such attribute.
std::wstring AttributeText(const pugi::xml_node& node, std::string_view name);

// True when text is well-formed UTF-8 (no stray or cut-short sequence, no
// overlong form, no surrogate, nothing past U+10FFFF). Text that is not would
// lose characters silently in the conversion to wide strings.
bool IsUtf8(std::string_view text);

// Files that others hand the user (setup files, macro group files) must be
// one whole well-formed XML document. pugixml's defaults drop text outside the
// root element and take a second root or a repeated attribute without a
// word: these options keep the outside text so that WholeDocumentFault sees
// it, and allow a document without elements, which WholeDocumentFault refuses.
inline constexpr unsigned kWholeDocumentParse = pugi::parse_default | pugi::parse_fragment;

// What keeps a document loaded with kWholeDocumentParse from being one
// well-formed document, in plain words ("it has a second root element");
// empty when nothing does. With namesInAnyCase, attribute names that differ
// only in letter case count as the same name.
std::string WholeDocumentFault(const pugi::xml_document& document, bool namesInAnyCase);

// pugixml sizes its buffer by seeking to the end of the file, which a folder
// answers with an absurd size: only a regular file is worth loading.
pugi::xml_parse_result LoadXmlFile(pugi::xml_document& document, const std::string& path);
