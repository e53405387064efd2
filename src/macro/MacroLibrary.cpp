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

int32_t NumberAt(const pugi::xml_node& node, const char* name) {
    return textnumbers::ParseSigned32(AttributeNamed(node, name).value());
}

// Item fields are written in their unsigned form: -1 as 4294967295.
unsigned int Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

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
    for (pugi::xml_node groupNode : record.children()) list.push_back(GroupOfElement(groupNode));
}

}  // namespace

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

void MacroLibrary::Load(const std::wstring& name) {
    unparsableFileOnDisk_ = false;
    if (folder_.empty()) {
        saveBlockedReason_ = "there is no home folder";
        return;
    }
    std::string bytes;
    const FileReadResult read = replacer_->Read(PathOf(name), bytes);
    saveBlockedReason_.clear();
    if (read.outcome == FileReadResult::Outcome::Missing) return;
    if (!read) {
        saveBlockedReason_ = read.reason;
        return;
    }
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) {
        unparsableFileOnDisk_ = true;
        return;
    }
    ReadDocument(document, recordParam, groupList);
}

void MacroLibrary::LoadText(std::string_view bytes) {
    pugi::xml_document document;
    if (document.load_buffer(bytes.data(), bytes.size())) ReadDocument(document, recordParam, groupList);
}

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
    const std::string path = PathOf(name);
    if (!CreatePrivateFolders(folder_)) return false;
    if (unparsableFileOnDisk_ && !KeepUnparsableFile(path)) return false;
    return replacer_->Replace(path, text.str());
}

void MacroLibrary::OnMacroChanged() { Save(recordParam, groupList, fileName); }

std::string MacroLibrary::PathOf(const std::wstring& name) const {
    return (std::filesystem::path(folder_) / pugi::as_utf8(name)).string();
}

bool MacroLibrary::KeepUnparsableFile(const std::string& path) {
    std::string contents;
    const FileReadResult read = replacer_->Read(path, contents);
    // Gone meanwhile: nothing left to keep. Unreadable now: not replaced this time.
    if (read.outcome != FileReadResult::Outcome::Missing &&
        (!read || !replacer_->Replace(path + ".bad", contents, FileReplacer::Permissions::Private)))
        return false;
    unparsableFileOnDisk_ = false;
    return true;
}
