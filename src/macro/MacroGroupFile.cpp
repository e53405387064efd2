#include "macro/MacroGroupFile.h"

#include "config/XmlNames.h"
#include "macro/FileReplacer.h"
#include "macro/MacroGroupXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

// The reasons of a refusal; the editor shows them translated.
constexpr char kEmptyFile[] = "the file is empty";
constexpr char kNotXml[] = "it is not well-formed XML (damaged or cut short)";
constexpr char kNotGroupFile[] = "it is not a macro group file";
constexpr char kOtherContent[] = "it holds something other than macro groups";
constexpr char kNoGroups[] = "it holds no macro groups";
constexpr char kNoSuchFile[] = "there is no such file";

bool Refuse(std::string& reason, const char* why) {
    reason = why;
    return false;
}

bool IsElementNamed(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && XmlNameIs(node.name(), name);
}

// The length of BASE in a copy name "BASE (n)", n from 2; npos when name is none.
size_t CopyBaseLength(const std::wstring& name) {
    const size_t open = name.rfind(L" (");
    if (open == std::wstring::npos || name.back() != L')') return std::wstring::npos;
    const std::wstring digits = name.substr(open + 2, name.size() - open - 3);
    if (digits.empty() || digits.size() > 9 || digits.front() == L'0' ||
        !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::wstring::npos;
    return std::stoul(digits) >= 2 ? open : std::wstring::npos;
}

}  // namespace

std::string MacroGroupFileText(const std::list<MacroRecordGroup>& groups) {
    pugi::xml_document document;
    pugi::xml_node record = document.append_child("record");
    for (MacroRecordGroup group : groups) {
        group.info.Current().id = -1;
        AppendGroupElement(record, group);
    }
    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    return text.str();
}

bool WriteMacroGroupFile(const std::string& path, const std::list<MacroRecordGroup>& groups, std::string& reason) {
    const std::string text = MacroGroupFileText(groups);
    FileReplacer replacer;
    if (replacer.Replace(path, text)) return true;
    reason = replacer.FailureReason();
    return false;
}

bool ParseMacroGroupFile(std::string_view bytes, std::list<MacroRecordGroup>& groups, std::string& reason) {
    groups.clear();
    if (bytes.empty()) return Refuse(reason, kEmptyFile);
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) return Refuse(reason, kNotXml);
    const pugi::xml_node record = TopLevelElement(document, "record");
    if (!record) return Refuse(reason, kNotGroupFile);
    std::list<MacroRecordGroup> read;
    for (const pugi::xml_node groupNode : record.children()) {
        if (!IsElementNamed(groupNode, "group")) return Refuse(reason, kOtherContent);
        for (const pugi::xml_node itemNode : groupNode.children())
            if (!IsElementNamed(itemNode, "item")) return Refuse(reason, kOtherContent);
        // A name whose characters cannot be read would be imported as another name.
        if (!IsUtf8(AttributeNamed(groupNode, "name").value())) {
            reason = "the name of group " + std::to_string(read.size() + 1) + " is not valid UTF-8";
            return false;
        }
        read.push_back(GroupOfElement(groupNode));
    }
    if (read.empty()) return Refuse(reason, kNoGroups);
    groups = std::move(read);
    return true;
}

bool ReadMacroGroupFile(const std::string& path, std::list<MacroRecordGroup>& groups, std::string& reason) {
    groups.clear();
    std::string bytes;
    const FileReadResult read = ReadWholeFile(path, bytes);
    if (read.outcome == FileReadResult::Outcome::Missing) return Refuse(reason, kNoSuchFile);
    if (!read) return Refuse(reason, read.reason.c_str());
    return ParseMacroGroupFile(bytes, groups, reason);
}

std::wstring FreeGroupName(const std::wstring& name, const std::list<MacroRecordGroup>& groups) {
    const auto taken = [&groups](const std::wstring& candidate) {
        return std::any_of(groups.begin(), groups.end(), [&candidate](const MacroRecordGroup& group) {
            return group.info.Current().name == candidate;
        });
    };
    if (!taken(name)) return name;
    const std::wstring base = name.substr(0, CopyBaseLength(name));
    for (size_t number = 2;; ++number) {
        const std::wstring suffix = L"(" + std::to_wstring(number) + L")";
        const std::wstring candidate = base.empty() ? suffix : base + L" " + suffix;
        if (!taken(candidate)) return candidate;
    }
}

void AppendImportedGroups(std::list<MacroRecordGroup>& library, const std::list<MacroRecordGroup>& imported) {
    for (MacroRecordGroup group : imported) {
        MacroRecordGpInfo& info = group.info.Current();
        info.id = -1;
        info.name = FreeGroupName(info.name, library);
        library.push_back(std::move(group));
    }
}
