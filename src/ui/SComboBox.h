// SComboBox ("combobox"): a drop-down list of texts, each with a number of
// data, wrapping a QComboBox that fills the client rectangle.
//
// Only the user's choice of another item (by mouse, keys or wheel) fires
// EventCBSelChange with the new selection; changes made from code fire
// nothing unless SetCurSel is asked to. Selection -1 is no item: a box
// starts with none and keeps none while items are added, and deleting the
// selected item leaves none.
//
// Layout: attribute "curSel" (applied once the items exist), "dropDown"
// (default 1: the text is picked from the list; 0 lets the user type it) or
// its opposite "editable", and the child element
//   <items><item text="..." data="..."/>...</items>
// whose texts are resolved ("@string/") and translated; other child
// elements are ignored. Texts added from code are shown as given.
#pragma once

#include "ui/SWindow.h"

#include <optional>

class QComboBox;

namespace SOUI {

class SComboBox : public SWindow {
    SOUI_CLASS_NAME(SComboBox, SWindow, "combobox")

public:
    explicit SComboBox(QWidget* parent = nullptr);

    // Inserts before index (at the end when index is -1 or beyond the last
    // item); gives the item's index.
    int InsertItem(int index, const QString& text, intptr_t itemData = 0);
    int AddString(const QString& text, intptr_t itemData = 0);
    // False when there is no such item.
    bool DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // -1 selects nothing; false (and no change) for an index out of range.
    // notify fires EventCBSelChange when the selection really changes.
    bool SetCurSel(int index, bool notify = false);
    // Empty text and data 0 for an index out of range.
    QString GetLBText(int index) const;
    intptr_t GetItemData(int index) const;

    QComboBox* GetComboBox() const { return combo_; }
    QSize GetDesiredSize() const override;
    void CreateChildren(const pugi::xml_node& node) override;
    void OnCreated() override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // "colorBkgnd" fills the box itself, inside its rounded border.
    void DrawBackground(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyStyle();
    void SetEditable(bool editable);

    QComboBox* combo_;
    std::optional<int> layoutSelection_;
};

}  // namespace SOUI
