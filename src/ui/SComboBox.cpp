/*
 * Implements SComboBox on top of a ChevronComboBox child that is kept over the client rectangle at
 * construction, on resize and on padding or margin changes, with focus passed to it. The inner
 * box's currentIndexChanged becomes EventCBSelChange, while the item and selection methods block
 * that signal, so only the user's choices fire (or SetCurSel when asked). During layout loading,
 * CreateChildren adds the items and a "curSel" seen while loading is kept and applied in
 * OnCreated. ApplyStyle rebuilds the style sheet from the text and background colours and hands
 * the text colour to the painted chevron.
 */
#include "ui/SComboBox.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"
#include "ui/SStdCtrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

namespace SOUI {

namespace {

// The style sheet draws the box; the box draws its own chevron, which the
// style sheet cannot without an image file.
class ChevronComboBox : public QComboBox {
public:
    explicit ChevronComboBox(QWidget* parent) : QComboBox(parent) {}
    void SetChevronColor(const QColor& color) {
        chevron_ = color;
        update();
    }

protected:
    // Paints after the base box, so the chevron lies over it: an 8 by 4 pixel V centred 12.5
    // pixels from the right edge, inside the 22-pixel drop-down area the style sheet sets. A
    // disabled box uses the dim text colour.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(isEnabled() ? chevron_ : QColor(StdLook::kTextDim), 1.5, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        const QPointF centre(width() - 12.5, height() / 2.0);
        const QPointF points[3] = {centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)};
        painter.drawPolyline(points, 3);
    }

private:
    // The chevron uses this colour until ApplyStyle sets the real one.
    QColor chevron_{StdLook::kText};
};

}  // namespace

SComboBox::SComboBox(QWidget* parent) : SWindow(parent), combo_(new ChevronComboBox(this)) {
    combo_->setGeometry(GetClientRect());
    combo_->setInsertPolicy(QComboBox::NoInsert);
    setFocusProxy(combo_);
    // Fires only for user choices, because every change made from code blocks this signal.
    QObject::connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        EventCBSelChange changed(this, index);
        FireEvent(changed);
    });
    ApplyStyle();
}

int SComboBox::InsertItem(int index, const QString& text, intptr_t itemData) {
    const QSignalBlocker quiet(combo_);
    const int count = combo_->count();
    // An index below 0 or past the end appends: with 5 items, both -1 and 7 insert at 5.
    const int at = index < 0 || index > count ? count : index;
    // Read before inserting, because QComboBox selects the first item put into an empty list.
    const bool noneSelected = combo_->currentIndex() < 0;
    combo_->insertItem(at, text, QVariant::fromValue<qlonglong>(itemData));
    // The list selects its first item by itself; the box keeps no selection.
    if (noneSelected) combo_->setCurrentIndex(-1);
    return at;
}

int SComboBox::AddString(const QString& text, intptr_t itemData) { return InsertItem(-1, text, itemData); }

bool SComboBox::DeleteString(int index) {
    if (index < 0 || index >= combo_->count()) return false;
    const QSignalBlocker quiet(combo_);
    // Resetting afterwards stops QComboBox from moving the selection to a neighbouring item.
    const bool wasSelected = index == combo_->currentIndex();
    combo_->removeItem(index);
    if (wasSelected) combo_->setCurrentIndex(-1);
    return true;
}

void SComboBox::ResetContent() {
    const QSignalBlocker quiet(combo_);
    // Clearing leaves selection -1 and fires no event.
    combo_->clear();
}

int SComboBox::GetCount() const { return combo_->count(); }

int SComboBox::GetCurSel() const { return combo_->currentIndex(); }

bool SComboBox::SetCurSel(int index, bool notify) {
    // With 3 items, -1 through 2 are accepted; anything else changes nothing.
    if (index < -1 || index >= combo_->count()) return false;
    const int before = combo_->currentIndex();
    {
        // Blocked so the user-choice handler stays silent; whether an event fires is decided
        // below.
        const QSignalBlocker quiet(combo_);
        combo_->setCurrentIndex(index);
    }
    // Choosing the current selection again fires nothing, even when notify is set.
    if (notify && index != before) {
        EventCBSelChange changed(this, index);
        FireEvent(changed);
    }
    return true;
}

QString SComboBox::GetLBText(int index) const {
    return index >= 0 && index < combo_->count() ? combo_->itemText(index) : QString();
}

intptr_t SComboBox::GetItemData(int index) const {
    if (index < 0 || index >= combo_->count()) return 0;
    // Data is stored as qlonglong, so an index out of range and an item whose data is 0 look
    // alike.
    return static_cast<intptr_t>(combo_->itemData(index).toLongLong());
}

QSize SComboBox::GetDesiredSize() const {
    const QRect client = GetClientRect();
    // Adds the space between the widget and its client rectangle: a 200 by 30 widget with a 190 by
    // 24 client area adds 10 by 6 to the inner box's hint.
    return combo_->sizeHint() + QSize(width() - client.width(), height() - client.height());
}

void SComboBox::CreateChildren(const pugi::xml_node& node) {
    const SApplication* app = SApplication::getSingletonPtr();
    for (const pugi::xml_node& items : node.children()) {
        // Element names are matched without regard to case.
        if (QString::fromUtf8(items.name()).compare(QStringLiteral("items"), Qt::CaseInsensitive) != 0) continue;
        for (const pugi::xml_node& item : items.children()) {
            if (QString::fromUtf8(item.name()).compare(QStringLiteral("item"), Qt::CaseInsensitive) != 0) continue;
            QString text = QString::fromUtf8(item.attribute("text").value());
            // The text attribute comes first; otherwise the element's own text is used, trimmed,
            // so <item> Low </item> gives "Low".
            if (text.isEmpty()) text = QString::fromUtf8(item.text().get()).trimmed();
            // Resolved before translated, so "@string/" names are looked up first and their text
            // is then translated.
            if (app) text = app->Tr(app->ResolveString(text));
            AddString(text, ParseInt(QString::fromUtf8(item.attribute("data").value())));
        }
    }
}

void SComboBox::OnCreated() {
    // Applied without notifying, once CreateChildren has added the items; reset so it happens only
    // once.
    if (layoutSelection_) SetCurSel(*layoutSelection_);
    layoutSelection_.reset();
}

bool SComboBox::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "cursel") {
        // A layout gives the selection before its items.
        if (loading) layoutSelection_ = ParseInt(value);
        SetCurSel(ParseInt(value));
    } else if (lowerName == "dropdown") {
        // dropDown 1 means the text comes only from the list, hence not editable.
        SetEditable(!ParseBool(value));
    } else if (lowerName == "editable") {
        SetEditable(ParseBool(value));
    } else if (SWindow::OnAttribute(lowerName, value, loading)) {
        // The base class has already taken the value; colours restyle the inner box and padding or
        // margin re-fit it.
        if (lowerName == "colortext" || lowerName == "colorbkgnd") ApplyStyle();
        if (lowerName == "padding" || lowerName == "margin") combo_->setGeometry(GetClientRect());
    } else {
        return false;
    }
    return true;
}

void SComboBox::SetEditable(bool editable) {
    const QSignalBlocker quiet(combo_);
    combo_->setEditable(editable);
    // Leaves the line edit frameless so only the box's own border shows.
    if (editable) combo_->lineEdit()->setFrame(false);
}

void SComboBox::ApplyStyle() {
    using namespace StdLook;
    // An unset colour falls back to the StdLook constants.
    const QColor text = TextColor().isValid() ? TextColor() : QColor(kText);
    const QColor field = BackgroundColor().isValid() ? BackgroundColor() : QColor(kField);
    combo_->setStyleSheet(
        QStringLiteral(
            "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 0 8px; }"
            "QComboBox:hover { border-color: %4; }"
            "QComboBox:focus, QComboBox:on { border-color: %5; }"
            "QComboBox:disabled { color: %6; border-color: %7; }"
            "QComboBox::drop-down { border: none; width: 22px; }"
            "QComboBox::down-arrow { image: none; }"
            "QComboBox QAbstractItemView { background: %8; color: %9; border: 1px solid %3; outline: none;"
            " selection-background-color: %5; selection-color: %9; padding: 2px; }"
            "QComboBox QLineEdit { background: transparent; color: %2; border: none; }")
            .arg(Css(field), Css(text), Css(QColor(kBorder)), Css(QColor(kBorderHover)), Css(QColor(kAccent)),
                 Css(QColor(kTextDim)), Css(QColor(kTrack)), Css(QColor(kPopup)), Css(QColor(kText))));
    // The cast holds because the constructor always creates combo_ as a ChevronComboBox.
    static_cast<ChevronComboBox*>(combo_)->SetChevronColor(text);
}

void SComboBox::DrawBackground(QPainter& painter) {
    // The skin covers the whole widget rectangle in its first state, index 0.
    if (ISkinObj* skin = BackgroundSkin()) skin->DrawByIndex(painter, rect(), 0);
}

void SComboBox::resizeEvent(QResizeEvent* event) {
    // Keeps the inner box over the client rectangle before the base class handles the resize.
    combo_->setGeometry(GetClientRect());
    SWindow::resizeEvent(event);
}

}  // namespace SOUI
