// CoordButtonImage: the keyboard picture of the keyboard page (layout tag
// "cbimg"). Rectangles on the picture are keys, read once from a coordinates
// file when the control is created (a file that gives no keys is noted with
// the application's load failures); the control tracks hovering, clicks and
// rubber-band selection of keys, paints per-key colours, hover and "checked"
// images and selection frames, and reports clicks and selections to its
// listener.
//
// Attributes: "skin" (the picture; state 0 normal, 1 hover parts, 2 checked
// parts, 3 disabled), "coords" (the coordinates file, relative to the
// program folder; "@string/name" stands for a named string), "type" (how a
// press on a key checks it, unless the listener consumes the press: 1 leaves
// exactly that key checked, or none when it was checked; 2 toggles it; other
// values check nothing; a map without a listener checks nothing; the key
// checked is the first with the pressed key's id) and "select" (selection
// mode: "0" or "false" in any case is off, anything else on).
//
// Coordinates file:
//   <positions><key id="2" name="Esc" value="41" index="1" bground="0"
//     fground="4278190335" rect="22,28,28,28"/>...</positions>
// One key per child node of "positions", in file order; element and
// attribute names are matched without regard to case. rect is "x,y,w,h".
//
// The control sees the mouse through its host's message filter while it is
// visible, so it follows drags that leave it; clicks and drags start only
// with a press on it. In selection mode a left drag from upper left to lower
// right selects the keys lying wholly inside the band, a right drag
// deselects them; a press and release inside one key toggles it. The
// selection is published to the listener when the left button is released
// and when the mouse leaves the host window, never after a right drag alone,
// and only while the control is enabled. The tooltip names the key under the
// mouse; elsewhere it is the layout's "tip".
//
// Keys are addressed by position (the order of the coordinates file, which
// follows the keyboard's key position numbers).
#pragma once

#include "keyboard/KeyboardRecords.h"
#include "ui/SHostWnd.h"
#include "ui/SSkin.h"
#include "ui/SWindow.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

// Reads a coordinates file; no keys when it is missing or malformed.
std::vector<CoordButtonInfo> ReadCoordButtons(const QString& path);

// What a key map tells its owner.
class IListenerProxy {
public:
    virtual ~IListenerProxy() = default;
    // The selected keys in key order, also when none is selected.
    virtual void OnSelectionChanged(std::vector<CoordButtonInfo> keys) = 0;
    // A left press (released false) or release (released true) on key, at
    // (x, y) relative to the control. A press answered with true keeps the
    // map from checking the key.
    virtual bool OnClick(int id, int seq, const CoordButtonInfo& key, bool released, int x, int y) = 0;
};

// A listener that calls member functions of owner; a null function does
// nothing (and leaves clicks unconsumed).
template <class Owner>
class ListenerProxy : public IListenerProxy {
public:
    using SelectionHandler = void (Owner::*)(std::vector<CoordButtonInfo> keys);
    using ClickHandler = bool (Owner::*)(int id, int seq, const CoordButtonInfo& key, bool released, int x, int y);

    ListenerProxy(Owner* owner, SelectionHandler onSelection, ClickHandler onClick)
        : owner_(owner), onSelection_(onSelection), onClick_(onClick) {}

    void OnSelectionChanged(std::vector<CoordButtonInfo> keys) override {
        if (onSelection_) (owner_->*onSelection_)(std::move(keys));
    }
    bool OnClick(int id, int seq, const CoordButtonInfo& key, bool released, int x, int y) override {
        return onClick_ ? (owner_->*onClick_)(id, seq, key, released, x, y) : false;
    }

private:
    Owner* owner_;
    SelectionHandler onSelection_;
    ClickHandler onClick_;
};

class CoordButtonImage : public SOUI::SWindow, public SOUI::IMessageFilter {
    SOUI_CLASS_NAME(CoordButtonImage, SOUI::SWindow, "cbimg")

public:
    explicit CoordButtonImage(QWidget* parent = nullptr);
    ~CoordButtonImage() override;

    // Reads the keys and starts watching the host's mouse input.
    void OnCreated() override;

    // Replaces the listener; the old one is deleted. Null removes it.
    void SetListener(std::unique_ptr<IListenerProxy> listener);
    void SetSelectionMode(bool on);
    bool IsSelectionMode() const { return selectionMode_; }
    // Whether keys are filled with their foreground colours.
    void SetDrawForeground(bool on);

    int GetKeyCount() const { return static_cast<int>(keys_.size()); }
    // Null for a position out of range.
    const CoordButtonInfo* GetKey(int position) const;
    // 0 for a position out of range; setting one out of range does nothing.
    uint32_t GetKeyForeground(int position) const;
    void SetKeyForeground(int position, uint32_t rgba);
    bool IsKeyChecked(int position) const;
    void SetKeyChecked(int position, bool checked);
    // The changes above show at the next paint; Redraw asks for it.
    void Redraw() { update(); }

    QSize GetDesiredSize() const override;
    void PreTranslateMessage(const SOUI::SMessage& message) override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;

private:
    void OnLeftDown(const QPoint& point);
    void OnLeftUp(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnRightDown(const QPoint& point);
    void OnRightUp();
    void OnMouseLeave();
    void PublishSelection();
    // The control's top-left corner in host coordinates.
    QPoint Origin() const;
    QRect RectInHost() const;
    CoordButtonInfo* MutableKey(int position);
    // The first key containing point (control coordinates); null when none.
    CoordButtonInfo* KeyAt(const QPoint& point);
    CoordButtonInfo* FirstKeyWithId(int id);
    // Sets every key's selected flag to selected whose corners both lie in
    // the band from one host point to another (not normalised).
    void MarkKeysInBand(const QPoint& from, const QPoint& to, bool selected);
    // Type 1 and 2 checking of the first key with id.
    void CheckByClick(int id);
    void ShowToolTip(const QString& keyName);
    void PaintStateParts(QPainter& painter, int state, bool CoordButtonInfo::*flag) const;
    void PaintBand(QPainter& painter, const QPoint& from, const QPoint& to, const QPen& pen) const;

    bool leftPressed_ = false;
    bool rightDragging_ = false;
    QPoint leftPressPoint_{-1, -1};
    QPoint currentPoint_{-1, -1};
    QPoint rightPressPoint_{-1, -1};
    int hoveredId_ = -1;
    SOUI::ISkinObj* skin_ = nullptr;
    bool selectionMode_ = false;
    bool drawForegrounds_ = true;
    QPen framePen_;
    int pressedId_ = -1;
    std::vector<CoordButtonInfo> keys_;
    int clickType_ = 0;
    QString coordsFile_;
    std::unique_ptr<IListenerProxy> listener_;
    // The tip the layout gave, shown while no key is under the mouse.
    QString layoutTip_;
    QPointer<SOUI::SHostWnd> host_;
};
