// Macro group files carry groups of the macro library from one library to
// another (another machine, a friend). A group file is written as macro.xml
// is, a `record` element holding one `group` element per group, so that its
// groups can be pasted into a macro.xml by hand and a whole macro.xml can be
// imported as a group file.
//
//   std::string reason;
//   if (!WriteMacroGroupFile(path, chosenGroups, reason)) ... tell the user why ...
//   std::list<MacroRecordGroup> read;
//   if (!ReadMacroGroupFile(path, read, reason)) ... refused: nothing imported ...
//   AppendImportedGroups(members.library.Current(), read);
//   members.library.NotifyPeers(0, false);   // the library saves macro.xml
//
// A group's id is the keyboard slot it occupies, which means nothing to
// another keyboard: groups are written with id -1 and imported with id -1
// (on no slot), so that they never keep a download from a free slot.
#pragma once

#include "macro/MacroRecord.h"

#include <list>
#include <string>
#include <string_view>

// The file's text: the XML declaration, then `record` with the groups in
// order, indented with tabs, in UTF-8.
std::string MacroGroupFileText(const std::list<MacroRecordGroup>& groups);

// Writes the file whole or not at all (FileReplacer); false with the reason
// in plain words when it could not be written.
bool WriteMacroGroupFile(const std::string& path, const std::list<MacroRecordGroup>& groups, std::string& reason);

// The groups of a group file's bytes, read as macro.xml's groups are read.
// Refused, with a reason and groups left empty, unless the bytes are one
// well-formed XML document of at most kLargestSharedFile bytes whose top
// element is `record` holding one or more `group` elements and nothing else,
// each holding only `item` elements (names in any letter case), and every
// value is a whole number the keyboard takes as it is (MacroValueRules.h).
bool ParseMacroGroupFile(std::string_view bytes, std::list<MacroRecordGroup>& groups, std::string& reason);
// The same from a file; a file that cannot be read, or is larger than
// kLargestSharedFile (by its size, never read whole), is refused too.
bool ReadMacroGroupFile(const std::string& path, std::list<MacroRecordGroup>& groups, std::string& reason);

// name, or when a group of groups has it already, its first free copy name:
// "NAME (2)", "NAME (3)", ... A name that is such a copy already is numbered
// from its own NAME, so "Copy (2)" taken becomes "Copy (3)", not
// "Copy (2) (2)".
std::wstring FreeGroupName(const std::wstring& name, const std::list<MacroRecordGroup>& groups);

// Appends imported at the end of library, in order, each with id -1 and a
// free name (among the library's and those imported before it).
void AppendImportedGroups(std::list<MacroRecordGroup>& library, const std::list<MacroRecordGroup>& imported);
