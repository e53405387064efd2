// The macro editor's two list adapters: MacroGroupAdapter feeds the list of
// macro groups ("macro_group") and MacroItemAdapter the multi-column list of
// the selected group's events ("macro_items"), straight from the editor's
// shared values. Each row carries its in-place editor: a group row the group's
// name (edit "group_name"), an event row the event's delay (editex
// "key_delay"); what is typed there goes into the values at once and is
// published, so the macro library saves it.
//
// The adapters live inside the editor dialog, are handed to their list views
// when it initialises and run on the user-interface thread only. A row's
// handlers are subscribed once, when the row panel's children are built; a
// row bound again to another position finds its position in the user data of
// the panel and of the editors.
#pragma once

#include "macro/MacroRecord.h"
#include "ui/SListView.h"

#include <cstdint>
#include <string>

namespace SOUI {
class EventArgs;
}

class MacroGroupAdapter : public SOUI::SAdapterBase {
public:
    // head: the editor's copy of the selected group's head, kept in step
    // when the selected group is renamed; may be null.
    MacroGroupAdapter(ShapeType<MacroRecordParam, 1, 1, 1>& params, ShapeList<MacroRecordGroup, 1>& groups,
                      ShapeType<MacroRecordGpInfo, -1, 1, 1>* head = nullptr);

    int getCount() override;
    void getView(int position, SOUI::SItemPanel* panel, const pugi::xml_node& templateNode) override;

    // Adds a group with the smallest id from 0 to 9 that no group uses,
    // repeat 1 and the name "Group <id>", at the end of the list, and shows
    // it. False (nothing added) when all ten ids are in use.
    bool AddGroup();

private:
    // A typed name becomes the group's name and is published to the library.
    bool OnGroupNameChanged(SOUI::EventArgs* args);
    // A click on a row selects its group: the dialog shows it once the
    // parameters' change comes back to it.
    bool OnGroupClick(SOUI::EventArgs* args);

    ShapeType<MacroRecordParam, 1, 1, 1>& params_;
    ShapeList<MacroRecordGroup, 1>& groups_;
    ShapeType<MacroRecordGpInfo, -1, 1, 1>* head_;
};

class MacroItemAdapter : public SOUI::SMcAdapterBase {
public:
    explicit MacroItemAdapter(ShapeList<MacroRecordGpItem, -1>& items);

    int getCount() override;
    void getView(int position, SOUI::SItemPanel* panel, const pugi::xml_node& templateNode) override;
    // "col1", "col2", ... for columns 0, 1, ...
    QString GetColumnName(int column) const override;
    // The sixth column refuses; any other steps its mark none/down -> up ->
    // down and clears the others. The events keep their order.
    bool OnSort(int column, std::vector<SOUI::SortMark>& marks) override;

    // Appends the event and shows it; an event with code 0 is not appended.
    // The append notifies the item list, whose listener runs at once.
    void AppendEvent(int32_t code, const std::wstring& name, int32_t state, int32_t delay);

private:
    // A typed delay becomes the event's delay; text without a number puts
    // the delay back.
    bool OnDelayChanged(SOUI::EventArgs* args);

    ShapeList<MacroRecordGpItem, -1>& items_;
};
