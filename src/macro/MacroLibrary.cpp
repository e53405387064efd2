/*
 * Loads and saves the macro library as one `record` element holding `group` elements of `item`s,
 * and holds the group-element reader and writer shared with group files. The constructor makes a
 * change to either value call OnMacroChanged and then runs Load, which reads the file through the
 * replacer and decides whether saving is blocked and whether the file on disk is damaged. Each
 * change rebuilds the whole document in Save; Write creates the folder, copies a damaged file
 * beside as .bad once, then replaces the file. SetSaveFailure records each outcome and tells the
 * save listener when the reason changes.
 */
#include "macro/MacroLibrary.h"

#include "config/FileLocations.h"
#include "config/TextNumbers.h"
#include "config/XmlNames.h"
#include "macro/MacroGroupXml.h"

#include <pugixml.hpp>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

// The attribute's text is parsed by textnumbers::ParseSigned32, so every numeric field goes
// through the same parser whether it is a record setting or a group field.
int32_t NumberAt(const pugi::xml_node& node, const char* name) {
    return textnumbers::ParseSigned32(AttributeNamed(node, name).value());
}

// Item fields are written in their unsigned form: -1 as 4294967295.
unsigned int Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

// Overwrites the nine settings of the current param in place and appends one group per element
// child of record, after any groups the list already holds; text and comments between groups are
// skipped here but reported by UnreadPart.
void ReadDocument(const pugi::xml_document& document, ShapeType<MacroRecordParam, 1, 1, 1>& params,
                  ShapeList<MacroRecordGroup, 1>& groups) {
    const pugi::xml_node record = TopLevelElement(document, "record");

    MacroRecordParam& param = params.Current();
    param.page = NumberAt(record, "page");
    param.gpsel = NumberAt(record, "gpsel");
    param.singlekey = NumberAt(record, "singlekey");
    param.funcsel = NumberAt(record, "funcsel");
    param.cmbtype = NumberAt(record, "cmbtype");
    param.cmbsel = NumberAt(record, "cmbsel");
    param.dlmode = NumberAt(record, "dlmode");
    param.playmode = NumberAt(record, "playmode");
    param.period = NumberAt(record, "period");

    auto& list = groups.Current();
    for (pugi::xml_node groupNode : record.children())
        if (groupNode.type() == pugi::node_element) list.push_back(GroupOfElement(groupNode));
}

// True when parent has no children at all; a text node, a comment or an element of another name
// makes it false.
bool OnlyElementsNamed(const pugi::xml_node& parent, std::string_view name) {
    for (const pugi::xml_node child : parent.children())
        if (child.type() != pugi::node_element || !XmlNameIs(child.name(), name)) return false;
    return true;
}

// What the reader would leave out of document, in plain words; empty when it
// reads the whole of it: one record of groups of items, and nothing else.
std::string UnreadPart(const pugi::xml_document& document) {
    pugi::xml_node root;
    size_t elements = 0;
    // Text or CDATA beside the root counts like a second element, so `<record/>junk` reports "more
    // than its record element"; declarations, comments and processing instructions are not
    // counted.
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) ++elements;
        // The post-increment makes only the first element found become root; each later element
        // raises the count past 1.
        if (node.type() == pugi::node_element && elements++ == 0) root = node;
    }
    if (!root || !XmlNameIs(root.name(), "record")) return "its top element is not record";
    if (elements > 1) return "it holds more than its record element";
    if (!OnlyElementsNamed(root, "group")) return "it holds something other than macro groups";
    for (const pugi::xml_node group : root.children()) {
        if (!OnlyElementsNamed(group, "item")) return "a macro group holds something other than events";
        // The reader takes items from attributes only, so any child inside an item, even plain
        // text, would be dropped and marks the file as damaged.
        for (const pugi::xml_node item : group.children())
            if (item.first_child()) return "a macro group holds something other than events";
    }
    return {};
}

}  // namespace

// Writes id, repeat and name on the group, then one item per event in playing order with name,
// code, delay and state; names go out as UTF-8 and the three event numbers in unsigned form.
void AppendGroupElement(pugi::xml_node& parent, const MacroRecordGroup& group) {
    const MacroRecordGpInfo& info = group.info.Current();
    pugi::xml_node groupNode = parent.append_child("group");
    groupNode.append_attribute("id") = info.id;
    groupNode.append_attribute("repeat") = info.repeat;
    groupNode.append_attribute("name") = pugi::as_utf8(info.name).c_str();
    for (const MacroRecordGpItem& item : group.items.Current()) {
        pugi::xml_node itemNode = groupNode.append_child("item");
        itemNode.append_attribute("name") = pugi::as_utf8(item.name).c_str();
        itemNode.append_attribute("code") = Unsigned(item.code);
        itemNode.append_attribute("delay") = Unsigned(item.delay);
        itemNode.append_attribute("state") = Unsigned(item.state);
    }
}

// Every child node becomes an event, whatever its type or name; the braces follow the struct's
// field order code, state, delay, name, not the order the attributes are written in.
MacroRecordGroup GroupOfElement(const pugi::xml_node& groupNode) {
    MacroRecordGroup group;
    MacroRecordGpInfo& info = group.info.Current();
    info.id = NumberAt(groupNode, "id");
    info.repeat = NumberAt(groupNode, "repeat");
    info.name = AttributeText(groupNode, "name");
    auto& items = group.items.Current();
    for (pugi::xml_node itemNode : groupNode.children())
        items.push_back(MacroRecordGpItem{NumberAt(itemNode, "code"), NumberAt(itemNode, "state"),
                                          NumberAt(itemNode, "delay"), AttributeText(itemNode, "name")});
    return group;
}

// A null replacer is replaced by a default FileReplacer, so replacer_ is never null afterwards;
// the listener ignores every argument and just saves, and Load runs only after both listeners are
// set.
MacroLibrary::MacroLibrary(std::string folder, std::unique_ptr<FileReplacer> replacer)
    : folder_(std::move(folder)),
      replacer_(replacer ? std::move(replacer) : std::make_unique<FileReplacer>()) {
    auto saveOnChange = [this](int32_t, const auto*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        OnMacroChanged();
    };
    recordParam.SetListener(this, saveOnChange, false);
    groupList.SetListener(this, saveOnChange, false);
    Load(fileName);
}

MacroLibrary::~MacroLibrary() {
    // Once both listeners are gone no save can start; one in progress has ended.
    groupList.SetListener(nullptr, nullptr, false);
    recordParam.SetListener(nullptr, nullptr, false);
}

// The damage and blocked flags are reset first, so each Load describes only the file it reads now.
void MacroLibrary::Load(const std::wstring& name) {
    readButBlocked_ = false;
    damageReason_.clear();
    damagedFileOnDisk_ = false;
    if (folder_.empty()) {
        saveBlockedReason_ = "there is no home folder";
        return;
    }
    std::string bytes;
    const FileReadResult read = replacer_->Read(PathOf(name), bytes);
    // Reached only with a folder; a missing file leaves saving allowed and the values as they
    // were, so the first save creates it.
    saveBlockedReason_.clear();
    if (read.outcome == FileReadResult::Outcome::Missing) return;
    // An existing but unreadable file blocks every save with the replacer's reason and leaves the
    // values untouched.
    if (!read) {
        saveBlockedReason_ = read.reason;
        return;
    }
    // As a fragment, so that text beside the record element is kept in the
    // document and seen, rather than dropped by the parser.
    pugi::xml_document document;
    // Not well-formed text reads nothing; the values keep what they held, and the file is still
    // marked damaged so the first save keeps it as .bad.
    if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_fragment)) {
        damageReason_ = "it is not well-formed XML (damaged or cut short)";
    } else {
        damageReason_ = UnreadPart(document);
        // What can be read is the user's: it stays in the library.
        ReadDocument(document, recordParam, groupList);
    }
    // damagedFileOnDisk_ tells Write to copy the file aside before the first replacement;
    // KeepDamagedFile clears it again.
    damagedFileOnDisk_ = !damageReason_.empty();
}

// When saving is already blocked the first reason stays, and readButBlocked_ stays false, so a
// block from Load is not reported as "read but blocked".
void MacroLibrary::BlockSaving(std::string reason) {
    if (SaveBlocked()) return;
    saveBlockedReason_ = std::move(reason);
    readButBlocked_ = true;
}

// Parsed without the fragment flag and without any damage check or blocking; bytes that do not
// parse change nothing.
void MacroLibrary::LoadText(std::string_view bytes) {
    pugi::xml_document document;
    if (document.load_buffer(bytes.data(), bytes.size())) ReadDocument(document, recordParam, groupList);
}

// The document is built from the given values alone, so the file holds exactly their current
// elements and nothing from the earlier file.
bool MacroLibrary::Save(const ShapeType<MacroRecordParam, 1, 1, 1>& params,
                        const ShapeList<MacroRecordGroup, 1>& groups, const std::wstring& name) {
    if (SaveBlocked()) return false;
    pugi::xml_document document;
    pugi::xml_node record = document.append_child("record");
    const MacroRecordParam& param = params.Current();
    record.append_attribute("page") = param.page;
    record.append_attribute("gpsel") = param.gpsel;
    record.append_attribute("singlekey") = param.singlekey;
    record.append_attribute("funcsel") = param.funcsel;
    record.append_attribute("cmbtype") = param.cmbtype;
    record.append_attribute("cmbsel") = param.cmbsel;
    record.append_attribute("dlmode") = param.dlmode;
    record.append_attribute("playmode") = param.playmode;
    record.append_attribute("period") = param.period;

    for (const MacroRecordGroup& group : groups.Current()) AppendGroupElement(record, group);

    std::ostringstream text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    std::string failure;
    // failure stays empty on success, so SetSaveFailure clears a reason left by an earlier failed
    // save.
    const bool written = Write(PathOf(name), text.str(), failure);
    SetSaveFailure(std::move(failure));
    return written;
}

// The order matters: the damaged copy is made before the replacement, and if it cannot be made the
// file is left as it is.
bool MacroLibrary::Write(const std::string& path, const std::string& text, std::string& failure) {
    if (!CreatePrivateFolders(folder_)) {
        failure = "its folder cannot be made";
        return false;
    }
    if (damagedFileOnDisk_ && !KeepDamagedFile(path, failure)) return false;
    if (replacer_->Replace(path, text)) return true;
    failure = replacer_->FailureReason();
    return false;
}

void MacroLibrary::OnMacroChanged() {
    if (!savingStopped_) Save(recordParam, groupList, fileName);
}

std::string MacroLibrary::SaveFailureReason() const {
    std::lock_guard lock(saveOutcomeMutex_);
    return saveFailureReason_;
}

void MacroLibrary::SetSaveListener(std::function<void()> listener) {
    std::lock_guard lock(saveListenerMutex_);
    saveListener_ = std::move(listener);
}

// The listener runs only when the reason changes: two failures with the same text notify once, and
// the first success after a failure notifies once as the reason becomes empty.
void MacroLibrary::SetSaveFailure(std::string reason) {
    {
        std::lock_guard lock(saveOutcomeMutex_);
        if (reason == saveFailureReason_) return;
        saveFailureReason_ = std::move(reason);
    }
    // Called while held, so that once SetSaveListener returns the old
    // listener has ended and is never called again.
    std::lock_guard lock(saveListenerMutex_);
    if (saveListener_) saveListener_();
}

// The wide name is turned into UTF-8 and joined under folder_, so "macro.xml" becomes
// folder_/macro.xml.
std::string MacroLibrary::PathOf(const std::wstring& name) const {
    return (std::filesystem::path(folder_) / pugi::as_utf8(name)).string();
}

// Reads the file again as it is now and writes it to path.bad with private permissions, replacing
// any earlier .bad; clearing the flag at the end limits the copy to the first save after Load.
bool MacroLibrary::KeepDamagedFile(const std::string& path, std::string& failure) {
    std::string contents;
    const FileReadResult read = replacer_->Read(path, contents);
    // Gone meanwhile: nothing left to keep. Unreadable now: not replaced this time.
    if (read.outcome != FileReadResult::Outcome::Missing) {
        if (!read) {
            failure = read.reason;
            return false;
        }
        if (!replacer_->Replace(path + ".bad", contents, FileReplacer::Permissions::Private)) {
            failure = replacer_->FailureReason();
            return false;
        }
    }
    damagedFileOnDisk_ = false;
    return true;
}
