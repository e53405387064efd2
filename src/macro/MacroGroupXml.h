// The group element of macro.xml, written and read in one place for the
// library's own file and for the group files that carry groups between
// libraries (MacroGroupFile.h): a `group` element with `id`, `repeat` and
// `name`, holding one `item` element per event.
#pragma once

#include "macro/MacroRecord.h"

#include <pugixml.hpp>

// Appends group's element to parent, every attribute written.
void AppendGroupElement(pugi::xml_node& parent, const MacroRecordGroup& group);

// The group that groupNode holds: every child node is an event, whatever its
// name; missing attributes read as 0 or the empty string.
MacroRecordGroup GroupOfElement(const pugi::xml_node& groupNode);
