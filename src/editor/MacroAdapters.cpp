/*
 * Two list adapters for the macro editor. MacroGroupAdapter shows the groups as editable name
 * rows, stores the clicked row as the selected group, and adds groups with the lowest free id.
 * MacroItemAdapter shows one group's recorded keystrokes, lets each delay be edited in place,
 * appends recorded events and keeps the column sort marks. Both build a row panel's children and
 * handlers the first time it is used and store the row position in user data, so a handler can
 * find its entry. Edits go into the referenced shape objects and are then announced through their
 * notify calls.
 */
#include "editor/MacroAdapters.h"

#include "config/TextNumbers.h"
#include "controls/ExtendedControls.h"
#include "macro/MacroValueRules.h"
#include "ui/SEdit.h"
#include "ui/SEvents.h"

#include <algorithm>
#include <array>
#include <iterator>

using namespace SOUI;

namespace {

// Group ids run from 0 to 9, and AddGroup gives out the lowest unused one.
constexpr int kFirstGroupId = 0;
constexpr int kGroupIds = 10;
// The column that never sorts (counted from 0).
constexpr int kUnsortableColumn = 5;

// Names of the child controls in the row templates.
const QString kGroupName = QStringLiteral("group_name");
const QString kKeyCode = QStringLiteral("key_code");
const QString kKeyName = QStringLiteral("key_name");
const QString kKeyState = QStringLiteral("key_state");
const QString kKeyDelay = QStringLiteral("key_delay");

// 1 is a press and 0 a release; any other state is shown as a replacement.
QString StateText(int32_t state) {
    if (state == 1) return QStringLiteral("key down");
    if (state == 0) return QStringLiteral("key up");
    return QStringLiteral("replace");
}

// A template without the named child is left as it is.
void SetChildText(SWindow* panel, const QString& name, const QString& text) {
    if (SWindow* child = panel->FindChildByName(name)) child->SetWindowText(text);
}

// Only the first element of the list is counted, and an empty list counts as 0 rows.
template <class T>
size_t ListSize(ShapeList<T, 1>& list) {
    return list.Count() == 0 ? 0 : list.Data()[0].size();
}

}  // namespace

// head may be null; a rename then changes only the group.
MacroGroupAdapter::MacroGroupAdapter(ShapeType<MacroRecordParam, 1, 1, 1>& params,
                                     ShapeList<MacroRecordGroup, 1>& groups,
                                     ShapeType<MacroRecordGpInfo, -1, 1, 1>* head)
    : params_(params), groups_(groups), head_(head) {}

int MacroGroupAdapter::getCount() { return static_cast<int>(ListSize(groups_)); }

// Panels are reused: children and handlers are made only while the panel is still empty, and the
// position is bound again on every call.
void MacroGroupAdapter::getView(int position, SItemPanel* panel, const pugi::xml_node& templateNode) {
    if (panel->GetChildrenCount() == 0) {
        panel->CreateChildren(templateNode);
        panel->GetEventSet()->SubscribeEvent(EventCmd::EventID, [this](EventArgs* args) { return OnGroupClick(args); });
        if (SEdit* name = panel->FindChildByName2<SEdit>(kGroupName))
            name->GetEventSet()->SubscribeEvent(EventRENotify::EventID,
                                                [this](EventArgs* args) { return OnGroupNameChanged(args); });
    }
    panel->SetUserData(position);
    SEdit* name = panel->FindChildByName2<SEdit>(kGroupName);
    if (!name) return;
    name->SetUserData(position);
    // For a position the list lacks, the edit keeps its earlier text.
    if (const MacroRecordGroup* group = groups_.Find(static_cast<uint32_t>(position)))
        name->SetWindowText(QString::fromStdWString(group->info.Current().name));
}

// Every path returns true, so the event counts as handled.
bool MacroGroupAdapter::OnGroupNameChanged(EventArgs* args) {
    const auto* notify = static_cast<EventRENotify*>(args);
    if (notify->iNotify != kEditNotifyChange) return true;
    const int32_t position = static_cast<int32_t>(notify->sender->GetUserData());
    MacroRecordGroup* group = groups_.Find(static_cast<uint32_t>(position));
    if (!group) return true;
    const std::wstring name = notify->sender->GetWindowText(true).toStdWString();
    // Binding a row shows the name it has already: nothing to publish.
    if (group->info.Current().name == name) return true;
    // A name longer than the keyboard's field is not taken: the row shows
    // the last one. A longer name already in the library is shown as it is.
    if (!macrorules::NameFault(name).empty() && name.size() > group->info.Current().name.size()) {
        notify->sender->SetWindowText(QString::fromStdWString(group->info.Current().name));
        return true;
    }
    group->info.Current().name = name;
    // The edit already shows the new text, so the rows are not rebuilt here.
    groups_.NotifyPeers(0, false);
    // The head is what the repeat field writes back into the group; it must
    // not bring the old name back.
    if (head_ && position == params_.Current().gpsel) head_->Current().name = name;
    return true;
}

// The sender's user data is the row position that getView stored. It becomes the selected group,
// and the whole parameter set is announced.
bool MacroGroupAdapter::OnGroupClick(EventArgs* args) {
    params_.Current().gpsel = static_cast<int32_t>(args->sender->GetUserData());
    params_.NotifyAll(1, false);
    return true;
}

// Ids outside 0..9 are ignored when marking used ones. For example, groups with ids 0, 1 and 3
// leave slot 2 first free, giving id 2 named "Group 2". Returns false when all ten ids are taken
// or PushBack refuses.
bool MacroGroupAdapter::AddGroup() {
    std::array<bool, kGroupIds> used{};
    if (groups_.Count() != 0) {
        for (const MacroRecordGroup& group : groups_.Data()[0]) {
            const int32_t id = group.info.Current().id;
            if (id >= kFirstGroupId && id < kFirstGroupId + kGroupIds)
                used[static_cast<size_t>(id - kFirstGroupId)] = true;
        }
    }
    const auto free = std::find(used.begin(), used.end(), false);
    if (free == used.end()) return false;
    const int32_t id = kFirstGroupId + static_cast<int32_t>(std::distance(used.begin(), free));
    MacroRecordGroup group;
    group.info.Current() = MacroRecordGpInfo{id, 1, L"Group " + std::to_wstring(id)};
    if (!groups_.PushBack(group)) return false;
    notifyDataSetChanged();
    return true;
}

MacroItemAdapter::MacroItemAdapter(ShapeList<MacroRecordGpItem, -1>& items) : items_(items) {}

int MacroItemAdapter::getCount() {
    return items_.Count() == 0 ? 0 : static_cast<int>(items_.Data()[0].size());
}

void MacroItemAdapter::getView(int position, SItemPanel* panel, const pugi::xml_node& templateNode) {
    if (panel->GetChildrenCount() == 0) {
        panel->CreateChildren(templateNode);
        if (SEditEx* delay = panel->FindChildByName2<SEditEx>(kKeyDelay))
            delay->GetEventSet()->SubscribeEvent(EventRENotify::EventID,
                                                 [this](EventArgs* args) { return OnDelayChanged(args); });
    }
    const MacroRecordGpItem* item = items_.Find(static_cast<uint32_t>(position));
    // A negative position becomes a huge index when cast, so it is checked as well. The row then
    // keeps its earlier texts.
    if (position < 0 || !item) return;
    SetChildText(panel, kKeyCode, QString::number(item->code));
    SetChildText(panel, kKeyName, QString::fromStdWString(item->name));
    SetChildText(panel, kKeyState, StateText(item->state));
    if (SEditEx* delay = panel->FindChildByName2<SEditEx>(kKeyDelay)) {
        // The delay edit carries the position so OnDelayChanged can find its item.
        delay->SetUserData(position);
        delay->SetWindowText(QString::number(item->delay));
    }
}

QString MacroItemAdapter::GetColumnName(int column) const { return QStringLiteral("col%1").arg(column + 1); }

// Column 5 gives false. Any other column becomes Down when it was Up and Up otherwise, and every
// other mark is cleared: marks {Up, None} give {Down, None} for column 0 and {None, Up} for column
// 1. A column beyond the marks clears them all and still returns true.
bool MacroItemAdapter::OnSort(int column, std::vector<SortMark>& marks) {
    if (column == kUnsortableColumn) return false;
    const auto index = static_cast<size_t>(column);
    const SortMark next = index < marks.size() && marks[index] == SortMark_Up ? SortMark_Down : SortMark_Up;
    std::fill(marks.begin(), marks.end(), SortMark_None);
    if (index < marks.size()) marks[index] = next;
    return true;
}

void MacroItemAdapter::AppendEvent(int32_t code, const std::wstring& name, int32_t state, int32_t delay) {
    // Code 0 is dropped, so nothing is appended or announced.
    if (code == 0) return;
    items_.PushBack(MacroRecordGpItem{code, state, delay, name});
    items_.NotifyPeers(1, false);
    notifyDataSetChanged();
}

// Text that is not a signed 32-bit number, or a delay DelayFault rejects, is replaced by the
// stored delay, so the edit does not keep a value the item lacks. An unchanged value returns
// without notifying.
bool MacroItemAdapter::OnDelayChanged(EventArgs* args) {
    const auto* notify = static_cast<EventRENotify*>(args);
    if (notify->iNotify != kEditNotifyChange || !notify->sender->IsClass(SEditEx::GetClassName())) return true;
    MacroRecordGpItem* item = items_.Find(static_cast<uint32_t>(notify->sender->GetUserData()));
    if (!item) return true;
    int32_t delay = 0;
    if (!textnumbers::ReadSigned32(notify->sender->GetWindowText(true).toUtf8().constData(), delay) ||
        !macrorules::DelayFault(delay).empty()) {
        notify->sender->SetWindowText(QString::number(item->delay));
        return true;
    }
    if (delay == item->delay) return true;
    item->delay = delay;
    items_.Notify(0, SHAPE_NOTIFY_SELF | SHAPE_NOTIFY_COPY | SHAPE_NOTIFY_CALLBACK);
    return true;
}
