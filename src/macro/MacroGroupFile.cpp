/*
 * Turns lists of macro groups into group-file XML text and back, and merges imported groups into a
 * library under free names. Writing builds one `record` document with every group's id set to -1
 * and hands the text to FileReplacer. Reading fetches the bytes through ReadWholeFile, capped at
 * kLargestSharedFile. ParseMacroGroupFile then checks the structure, the names and every number on
 * the file's text before it keeps any group. A refusal leaves the output list empty and puts the
 * reason in the caller's string.
 */
#include "macro/MacroGroupFile.h"

#include "config/SavingFiles.h"
#include "config/XmlNames.h"
#include "macro/FileReplacer.h"
#include "macro/MacroGroupXml.h"
#include "macro/MacroValueRules.h"

#include <pugixml.hpp>

#include <algorithm>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The reasons of a refusal; the editor shows them translated.
constexpr char kEmptyFile[] = "the file is empty";
constexpr char kNotXml[] = "it is not well-formed XML (damaged or cut short)";
constexpr char kNotGroupFile[] = "it is not a macro group file";
constexpr char kOtherContent[] = "it holds something other than macro groups";
constexpr char kNoGroups[] = "it holds no macro groups";
constexpr char kNoSuchFile[] = "there is no such file";

// Lets a refusal set the reason and return false in a single return statement.
bool Refuse(std::string& reason, const std::string& why) {
    reason = why;
    return false;
}

// Only element nodes count, so a comment or text node among the children fails this test.
bool IsElementNamed(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && XmlNameIs(node.name(), name);
}

// The length of BASE in a copy name "BASE (n)", n from 2; npos when name is none.
size_t CopyBaseLength(const std::wstring& name) {
    // An empty name stops at this test, before back() is read. For "Macro (12)": open is 5, the
    // digits are "12", and 12 is at least 2, so the result is 5 and the base is "Macro".
    const size_t open = name.rfind(L" (");
    if (open == std::wstring::npos || name.back() != L')') return std::wstring::npos;
    const std::wstring digits = name.substr(open + 2, name.size() - open - 3);
    // A leading zero ("Macro (02)") is not a copy name, and nine digits at most keep stoul from
    // overflowing.
    if (digits.empty() || digits.size() > 9 || digits.front() == L'0' ||
        !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::wstring::npos;
    return std::stoul(digits) >= 2 ? open : std::wstring::npos;
}

// What is wrong with the number attribute name of node, if it has one: text
// that is not a whole number, or a number that rule refuses.
std::string NumberFault(const pugi::xml_node& node, std::string_view name, std::string (*rule)(int64_t)) {
    const pugi::xml_attribute attribute = AttributeNamed(node, name);
    // An absent attribute is no fault; with no rule, as for id, only the whole-number form is
    // checked.
    if (!attribute) return {};
    int64_t number = 0;
    if (!macrorules::ReadWholeNumber(attribute.value(), number))
        return std::string(name) + " \"" + attribute.value() + "\" is not a number";
    return rule ? rule(number) : std::string();
}

// The first value of a group element that cannot travel to the keyboard,
// checked on the file's text, before GroupOfElement reads it loosely.
std::string GroupElementFault(const pugi::xml_node& groupNode) {
    std::string fault = NumberFault(groupNode, "id", nullptr);
    if (fault.empty()) fault = NumberFault(groupNode, "repeat", macrorules::RepeatFault);
    if (!fault.empty()) return fault;
    size_t number = 0;
    for (const pugi::xml_node itemNode : groupNode.children()) {
        // Events are counted from 1, and the count is checked before their values, so a group over
        // the limit is refused at the first extra event.
        if (++number > macrorules::kMaxEvents) return macrorules::EventCountFault(number);
        using Rule = std::string (*)(int64_t);
        for (const auto& [name, rule] : {std::pair<const char*, Rule>{"code", macrorules::CodeFault},
                                         std::pair<const char*, Rule>{"state", macrorules::StateFault},
                                         std::pair<const char*, Rule>{"delay", macrorules::DelayFault}}) {
            fault = NumberFault(itemNode, name, rule);
            if (!fault.empty()) return "event " + std::to_string(number) + ": " + fault;
        }
    }
    return {};
}

// Free names among groups that only grow. The lowest free copy number of a
// base can only rise as names are taken, so each base remembers where its
// search stopped, and every name is passed over at most once: linear in all.
class FreeNames {
public:
    explicit FreeNames(const std::list<MacroRecordGroup>& groups) {
        for (const MacroRecordGroup& group : groups) taken_.insert(group.info.Current().name);
    }

    // The name FreeGroupName gives, which is taken from then on.
    std::wstring Take(const std::wstring& name) {
        // A name nobody has yet is returned unchanged and marked as taken.
        if (taken_.insert(name).second) return name;
        // For a name that is not a copy name, substr with npos keeps the whole name as its own
        // base.
        const std::wstring base = name.substr(0, CopyBaseLength(name));
        // The counter is held by reference, so the next Take of the same base resumes here. With
        // "A" and "A (2)" taken, Take("A") tries 2, then returns "A (3)" and leaves the counter at
        // 3.
        size_t& number = nextNumber_.try_emplace(base, 2).first->second;
        for (;; ++number) {
            const std::wstring suffix = L"(" + std::to_wstring(number) + L")";
            // An empty base gives "(n)" with no leading space.
            std::wstring candidate = base.empty() ? suffix : base + L" " + suffix;
            if (taken_.insert(candidate).second) return candidate;
        }
    }

private:
    std::unordered_set<std::wstring> taken_;
    std::unordered_map<std::wstring, size_t> nextNumber_;
};

}  // namespace

std::string MacroGroupFileText(const std::list<MacroRecordGroup>& groups) {
    pugi::xml_document document;
    pugi::xml_node record = document.append_child("record");
    // Each group is taken by value, so the caller's groups keep their ids.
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
    // The size is checked before parsing, so an oversized buffer is never parsed.
    if (bytes.empty()) return Refuse(reason, kEmptyFile);
    if (bytes.size() > kLargestSharedFile) return Refuse(reason, TooLargeReason(kLargestSharedFile));
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), kWholeDocumentParse);
        // Running out of memory is tested before the general failure, so it is reported as such
        // and not as damaged XML.
        if (parsed.status == pugi::status_out_of_memory) return Refuse(reason, kNoMemoryReason);
        if (!parsed) return Refuse(reason, kNotXml);
        if (!document.document_element()) return Refuse(reason, kNotXml);
        const pugi::xml_node record = TopLevelElement(document, "record");
        if (!record) return Refuse(reason, kNotGroupFile);
        if (const std::string fault = WholeDocumentFault(document, true); !fault.empty())
            return Refuse(reason, "it is not well-formed XML: " + fault);
        // Groups are gathered in a local list, so `groups` stays empty after any refusal below.
        std::list<MacroRecordGroup> read;
        for (const pugi::xml_node groupNode : record.children()) {
            if (!IsElementNamed(groupNode, "group")) return Refuse(reason, kOtherContent);
            for (const pugi::xml_node itemNode : groupNode.children())
                if (!IsElementNamed(itemNode, "item")) return Refuse(reason, kOtherContent);
            // A name whose characters cannot be read would be imported as another name.
            if (!IsUtf8(AttributeNamed(groupNode, "name").value()))
                return Refuse(reason, "the name of group " + std::to_string(read.size() + 1) + " is not valid UTF-8");
            // The text is checked first, so a value that GroupOfElement would read loosely is
            // reported as written. GroupFault then checks the group as it was read.
            std::string valueFault = GroupElementFault(groupNode);
            MacroRecordGroup group = GroupOfElement(groupNode);
            if (valueFault.empty()) valueFault = macrorules::GroupFault(group);
            if (!valueFault.empty())
                return Refuse(reason, "group " + std::to_string(read.size() + 1) + " \"" +
                                          pugi::as_utf8(group.info.Current().name) + "\": " + valueFault);
            read.push_back(std::move(group));
        }
        if (read.empty()) return Refuse(reason, kNoGroups);
        groups = std::move(read);
        return true;
    } catch (const std::bad_alloc&) {
        // Keeps the promise of an empty list when memory runs out at any point of the parse.
        groups.clear();
        return Refuse(reason, kNoMemoryReason);
    }
}

bool ReadMacroGroupFile(const std::string& path, std::list<MacroRecordGroup>& groups, std::string& reason) {
    groups.clear();
    std::string bytes;
    const FileReadResult read = ReadWholeFile(path, bytes, kLargestSharedFile);
    // A missing file gets its own reason, because read.reason is empty for Missing.
    if (read.outcome == FileReadResult::Outcome::Missing) return Refuse(reason, kNoSuchFile);
    if (!read) return Refuse(reason, read.reason);
    return ParseMacroGroupFile(bytes, groups, reason);
}

std::wstring FreeGroupName(const std::wstring& name, const std::list<MacroRecordGroup>& groups) {
    return FreeNames(groups).Take(name);
}

void AppendImportedGroups(std::list<MacroRecordGroup>& library, const std::list<MacroRecordGroup>& imported) {
    // A single FreeNames serves the whole loop, so each imported group avoids the library's names
    // and the names given to the groups imported before it.
    FreeNames names(library);
    for (MacroRecordGroup group : imported) {
        MacroRecordGpInfo& info = group.info.Current();
        info.id = -1;
        info.name = names.Take(info.name);
        library.push_back(std::move(group));
    }
}
