// List views fed by small adapters: rows built from the layout's template and
// rebuilt when the adapter notifies, selection by mouse and keys, scrolling,
// and in the multi-column list the cells that follow the header's columns
// and the sort marks the adapter decides.
#include "UiTestInput.h"

#include "ui/SApp.h"
#include "ui/SListView.h"
#include "ui/STabCtrl.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

namespace {

using namespace SOUI;
using uitest::Click;
using uitest::SendKey;
using uitest::SendMouse;

// Records the sender of every kEventCommand and each list selection change as an (old, new) pair.
// Returning false leaves the events for further handling.
class HostRoot : public SWindow {
public:
    bool OnHostEvent(EventArgs* args) override {
        if (args->GetID() == kEventCommand) commands.push_back(args->sender);
        if (auto* changed = dynamic_cast<EventLVSelChanged*>(args))
            selections.emplace_back(changed->iOldSel, changed->iNewSel);
        return false;
    }
    std::vector<SWindow*> commands;
    std::vector<std::pair<int, int>> selections;
};

class RowsAdapter : public SAdapterBase {
public:
    int getCount() override { return static_cast<int>(rows.size()); }
    // Builds a panel's children from the template only while the panel has none, counting each
    // build. The label text is bound on every call, which is how reused panels show new rows.
    void getView(int position, SItemPanel* panel, const pugi::xml_node& templateNode) override {
        if (panel->GetChildrenCount() == 0) {
            panel->CreateChildren(templateNode);
            ++builds;
        }
        panel->FindChildByName(QStringLiteral("label"), 1)->SetWindowText(rows[static_cast<size_t>(position)]);
    }
    std::vector<QString> rows;
    int builds = 0;
};

// The list's itemHeight is 40 but the template's 20 wins. With a width of 200, label spans 4 to
// 176 (width 172) and extra spans 180 to 200.
constexpr const char* kListLayout = R"(<root>
  <listview name="lv" pos="0,0,@200,@100" itemHeight="40">
    <template itemHeight="20">
      <window name="label" pos="4,0,-24,-0"/>
      <window name="extra" pos="-20,0,-0,-0"/>
    </template>
  </listview>
</root>)";

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterTabAndListClasses(app);
        app.RegisterWindowClass<SWindow>();
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kListLayout));
        root.resize(300, 200);
        root.CreateChildren(layout.document_element());
        list = root.FindChildByName2<SListView>(QStringLiteral("lv"));
        ASSERT_NE(list, nullptr);
    }
    // Replaces the rows and notifies the list, which rebinds existing panels and adds or drops
    // rows.
    void Show(std::vector<QString> rows) {
        adapter.rows = std::move(rows);
        adapter.notifyDataSetChanged();
    }
    QString Label(int row) const {
        return list->GetItemPanel(row)->FindChildByName(QStringLiteral("label"), 1)->GetWindowText();
    }

    RowsAdapter adapter;
    HostRoot root;
    SListView* list = nullptr;
};

TEST_F(ListViewTest, RowsAreBuiltFromTheTemplateAndFollowTheAdapter) {
    adapter.rows = {"alpha", "beta", "gamma"};
    list->SetAdapter(&adapter);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(adapter.builds, 3);
    EXPECT_EQ(Label(1), QStringLiteral("beta"));
    EXPECT_EQ(list->GetItemHeight(), 20) << "the template's itemHeight wins over the list's";
    SItemPanel* second = list->GetItemPanel(1);
    // Row 1 sits one 20 px row down.
    EXPECT_EQ(second->mapTo(list, QPoint(0, 0)), QPoint(0, 20));
    EXPECT_EQ(second->size(), QSize(200, 20));
    EXPECT_EQ(second->FindChildByName(QStringLiteral("label"), 1)->geometry(), QRect(4, 0, 172, 20));
    EXPECT_EQ(second->FindChildByName(QStringLiteral("extra"), 1)->geometry(), QRect(180, 0, 20, 20));

    Show({"one", "two", "three", "four", "five"});
    ASSERT_EQ(list->GetItemCount(), 5);
    // Three panels are reused and two are built, for a total of 5.
    EXPECT_EQ(adapter.builds, 5) << "rows already built are bound again, not built anew";
    EXPECT_EQ(list->GetItemPanel(1), second);
    EXPECT_EQ(Label(1), QStringLiteral("two"));
    EXPECT_EQ(Label(4), QStringLiteral("five"));

    list->SetSel(4);
    // Row 3 is held through a QPointer, which lets the test see it hidden first and freed only
    // once deferred deletes run.
    QPointer<SItemPanel> dropped = list->GetItemPanel(3);
    Show({"only", "two"});
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemPanel(2), nullptr);
    // Shrinking to 2 rows removes the selected row 4, so the selection becomes -1.
    EXPECT_EQ(list->GetSel(), -1) << "the selected row went away";
    ASSERT_FALSE(dropped.isNull());
    EXPECT_TRUE(dropped->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());

    list->SetSel(1);
    adapter.notifyDataSetInvalidated();
    // Invalidation rebuilds both remaining rows, taking the build count from 5 to 7, and clears
    // the selection.
    EXPECT_EQ(adapter.builds, 7) << "invalidated rows are built anew";
    EXPECT_EQ(list->GetSel(), -1);
    EXPECT_EQ(Label(0), QStringLiteral("only"));
}

TEST_F(ListViewTest, PressesOnARowOrItsControlsSelectAndClickIt) {
    adapter.rows = {"a", "b", "c"};
    list->SetAdapter(&adapter);
    SWindow* label = list->GetItemPanel(1)->FindChildByName(QStringLiteral("label"), 1);
    // A press on a control inside row 1 selects the row and raises a command from the row's panel.
    Click(label, QPoint(3, 3));
    EXPECT_EQ(list->GetSel(), 1);
    // x 1 lies left of label's start at 4, so this press lands on the panel itself.
    Click(list->GetItemPanel(2), QPoint(1, 10));  // between the row's controls
    EXPECT_EQ(list->GetSel(), 2);
    EXPECT_EQ(root.commands, (std::vector<SWindow*>{list->GetItemPanel(1), list->GetItemPanel(2)}));
    // The checked state follows the selection.
    EXPECT_TRUE(list->GetItemPanel(2)->IsChecked());
    EXPECT_FALSE(list->GetItemPanel(1)->IsChecked());

    SendKey(list, Qt::Key_Down);
    EXPECT_EQ(list->GetSel(), 2) << "the last row stays selected";
    SendKey(list, Qt::Key_Up);
    SendKey(list, Qt::Key_Home);
    list->SetSel(2);
    list->SetSel(7);
    EXPECT_EQ(list->GetSel(), -1);
    // Trace: click row 1 gives (-1,1), click row 2 gives (1,2), Down at the last row gives
    // nothing, Up gives (2,1), and Home gives (1,0). The SetSel calls, including the out-of-range
    // 7 that clears the selection to -1, add nothing.
    EXPECT_EQ(root.selections, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}, {2, 1}, {1, 0}}))
        << "only the user's changes fire";
}

TEST_F(ListViewTest, RowsBeyondTheHeightScrollIntoView) {
    for (int i = 0; i < 10; ++i) adapter.rows.push_back(QString::number(i));
    list->SetAdapter(&adapter);
    // 10 rows of 20 px (200 px) exceed the 100 px height. The scroll bar then takes 10 px, leaving
    // 190 px for each row.
    EXPECT_EQ(list->GetItemPanel(0)->width(), 190) << "the vertical scroll bar takes its room";
    list->SetSel(9);
    const QRect last(list->GetItemPanel(9)->mapTo(list, QPoint(0, 0)), QSize(190, 20));
    // Selecting row 9 scrolls until the whole row fits in the 100 px view, which pushes row 0
    // above the top.
    EXPECT_TRUE(QRect(0, 0, 200, 100).contains(last)) << "row 9 at " << last.y();
    EXPECT_LT(list->GetItemPanel(0)->mapTo(list, QPoint(0, 0)).y(), 0);
    list->SetSel(0);
    EXPECT_EQ(list->GetItemPanel(0)->mapTo(list, QPoint(0, 0)).y(), 0);
}

TEST_F(ListViewTest, AnAdapterDestroyedFirstLeavesTheListEmpty) {
    auto shortLived = std::make_unique<RowsAdapter>();
    shortLived->rows = {"x", "y"};
    list->SetAdapter(shortLived.get());
    ASSERT_EQ(list->GetItemCount(), 2);
    shortLived.reset();
    // After the adapter is destroyed, the list shows no rows and reports no adapter.
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetAdapter(), nullptr);
}

class EventsAdapter : public SMcAdapterBase {
public:
    int getCount() override { return 2; }
    void getView(int, SItemPanel* panel, const pugi::xml_node& templateNode) override {
        if (panel->GetChildrenCount() == 0) panel->CreateChildren(templateNode);
    }
    QString GetColumnName(int column) const override { return QStringLiteral("col%1").arg(column + 1); }
    // Records each request. Column 2 is refused with false and leaves the marks unchanged.
    // Otherwise the clicked column turns Down if it was Up and Up in any other state, and every
    // other column is cleared.
    bool OnSort(int column, std::vector<SortMark>& marks) override {
        asked.push_back(column);
        if (column == 2) return false;
        const SortMark next = marks[static_cast<size_t>(column)] == SortMark_Up ? SortMark_Down : SortMark_Up;
        std::fill(marks.begin(), marks.end(), SortMark_None);
        marks[static_cast<size_t>(column)] = next;
        return true;
    }
    std::vector<int> asked;
};

// The columns are 50 and 120 wide, and the third has no width. The header is 24 px tall and each
// row 22 px.
constexpr const char* kMcLayout = R"(<root>
  <mclistview name="mc" pos="0,0,@300,@120">
    <header height="24">
      <items><item width="50">Code</item><item width="120">Name</item><item>State</item></items>
    </header>
    <template itemHeight="22">
      <window name="col1"/><window name="col2" pos="0,0,@5,@5"/><window name="col3"/>
      <window name="note" pos="-10,0,-0,-0"/>
    </template>
  </mclistview>
</root>)";

class McListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterTabAndListClasses(app);
        app.RegisterWindowClass<SWindow>();
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kMcLayout));
        root.resize(300, 200);
        root.CreateChildren(layout.document_element());
        list = root.FindChildByName2<SMcListView>(QStringLiteral("mc"));
        ASSERT_NE(list, nullptr);
        header = list->GetHeaderCtrl();
        list->SetAdapter(&adapter);
    }
    QRect Cell(int row, const char* name) const {
        return list->GetItemPanel(row)->FindChildByName(QString::fromLatin1(name), 1)->geometry();
    }
    std::vector<SortMark> Marks() const {
        return {header->GetItemSort(0), header->GetItemSort(1), header->GetItemSort(2)};
    }

    EventsAdapter adapter;
    HostRoot root;
    SMcListView* list = nullptr;
    SHeaderCtrl* header = nullptr;
};

TEST_F(McListViewTest, CellsAreTheTemplateChildrenNamedByColumnAndFollowTheHeader) {
    ASSERT_EQ(header->GetItemCount(), 3);
    EXPECT_EQ(header->GetItemText(1), QStringLiteral("Name"));
    EXPECT_EQ(header->geometry(), QRect(0, 0, 300, 24));
    // Rows start below the 24 px header, so row 1 sits at 24 + 22.
    EXPECT_EQ(list->GetItemPanel(1)->mapTo(list, QPoint(0, 0)), QPoint(0, 24 + 22));
    EXPECT_EQ(Cell(1, "col1"), QRect(0, 0, 50, 22));
    EXPECT_EQ(Cell(1, "col2"), QRect(50, 0, 120, 22)) << "the column overrides the cell's own position";
    // col3 starts at 50 + 120 = 170 and takes the 80 px default width.
    EXPECT_EQ(Cell(1, "col3"), QRect(170, 0, 80, 22)) << "a column without width gets the default";
    // note's -10 offset from the 300 px width places it at x 290 with width 10.
    EXPECT_EQ(Cell(1, "note"), QRect(290, 0, 10, 22)) << "other children keep their position";

    header->SetItemWidth(0, 70);
    EXPECT_EQ(Cell(0, "col2"), QRect(70, 0, 120, 22));
    // Dragging the right edge of the second column 20 px to the right.
    SendMouse(header, QEvent::MouseButtonPress, QPoint(190, 12));
    // 190 is col2's right edge (70 + 120). Dragging to 210 widens it to 140, which moves col3 to
    // 210.
    SendMouse(header, QEvent::MouseMove, QPoint(210, 12));
    SendMouse(header, QEvent::MouseButtonRelease, QPoint(210, 12));
    EXPECT_EQ(header->GetItemWidth(1), 140);
    EXPECT_EQ(Cell(0, "col3"), QRect(210, 0, 80, 22));
    EXPECT_TRUE(adapter.asked.empty()) << "a resize is not a sort request";
}

TEST_F(McListViewTest, ClicksOnColumnHeadsShowTheMarksTheAdapterSets) {
    // The right 24 px of column 1's head, compared against its unmarked picture to see whether a
    // mark is drawn.
    const QRect markArea = header->GetItemRect(1).adjusted(header->GetItemWidth(1) - 24, 0, 0, 0);
    const QImage unmarked = header->grab().toImage().copy(markArea);

    Click(header, header->GetItemRect(1).center());
    EXPECT_EQ(Marks(), (std::vector<SortMark>{SortMark_None, SortMark_Up, SortMark_None}));
    EXPECT_NE(header->grab().toImage().copy(markArea), unmarked) << "the mark is drawn";
    Click(header, header->GetItemRect(1).center());
    EXPECT_EQ(Marks(), (std::vector<SortMark>{SortMark_None, SortMark_Down, SortMark_None}));
    // Sorting column 0 clears column 1's mark, so its area matches the unmarked picture again.
    Click(header, header->GetItemRect(0).center());
    EXPECT_EQ(Marks(), (std::vector<SortMark>{SortMark_Up, SortMark_None, SortMark_None}));
    EXPECT_EQ(header->grab().toImage().copy(markArea), unmarked) << "a cleared mark is gone";
    Click(header, header->GetItemRect(2).center());
    EXPECT_EQ(Marks(), (std::vector<SortMark>{SortMark_Up, SortMark_None, SortMark_None})) << "refused";
    // Clicks went to columns 1, 1, 0 and 2. The refused click is still asked, and the header
    // resize earlier asked nothing.
    EXPECT_EQ(adapter.asked, (std::vector<int>{1, 1, 0, 2}));
}

}  // namespace
