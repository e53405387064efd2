// SWindow: the toolkit's window, a QWidget with what the program's layouts
// and pages rely on: a name and an id (looked up in the application's named
// control table when only a name is given), user data, a class name with a
// class test along the inheritance chain, attributes set by name without
// regard to case, state bits, an event set, and find-child by name or id with
// a class check.
//
// Layouts build windows through the application's object factory, then call
// SetAttribute for each XML attribute, CreateChildren for the element's
// children and finally OnCreated. A class declares its layout tag with
// SOUI_CLASS_NAME and takes its own attributes in OnAttribute, handing the
// others to its base.
//
// Position comes from the attribute "pos": "x,y,r,b" or "x,y,@w,@h". A
// negative x or y counts from the parent's right or bottom edge, as does a
// negative (or "-0") r or b; "@w" and "@h" are sizes. "size" ("w,h") with a
// two-number pos, or "width"/"height", set the size; without any, the window
// takes its desired size. Children are placed again whenever the parent
// changes size.
#pragma once

#include "ui/SEvents.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QWidget>

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>

namespace SOUI {

class ISkinObj;

inline constexpr uint32_t WndState_Normal = 0;
inline constexpr uint32_t WndState_Hover = 1;
inline constexpr uint32_t WndState_PushDown = 2;
inline constexpr uint32_t WndState_Check = 4;
inline constexpr uint32_t WndState_Invisible = 8;
inline constexpr uint32_t WndState_Disable = 16;

// Declares the layout tag of a class and makes the class test follow the
// chain through BaseClass.
#define SOUI_CLASS_NAME(ThisClass, BaseClass, tag)                                           \
public:                                                                                      \
    static QString GetClassName() { return QStringLiteral(tag); }                           \
    QString GetObjectClass() const override { return GetClassName(); }                       \
    bool IsClass(const QString& className) const override {                                  \
        return className.compare(GetClassName(), Qt::CaseInsensitive) == 0 ||                \
               BaseClass::IsClass(className);                                                \
    }                                                                                        \
                                                                                             \
private:

class SWindow : public QWidget {
public:
    explicit SWindow(QWidget* parent = nullptr);
    ~SWindow() override;

    static QString GetClassName() { return QStringLiteral("window"); }
    virtual QString GetObjectClass() const { return GetClassName(); }
    virtual bool IsClass(const QString& className) const;

    QString GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }
    intptr_t GetUserData() const { return userData_; }
    void SetUserData(intptr_t value) { userData_ = value; }

    // The text as given (raw) or as the installed translation shows it. Edit
    // controls give what the user typed, never translated; so does a window
    // whose layout says translate="0", one that shows data such as a key's
    // name, which must not turn into a translated word that happens to match.
    virtual QString GetWindowText(bool raw = false) const;
    virtual void SetWindowText(const QString& text);
    void SetToolTipText(const QString& text);

    uint32_t GetState() const { return state_; }
    // Changes state bits; fires EventSwndStateChanged when they change.
    void ModifyState(uint32_t add, uint32_t remove);
    bool IsChecked() const { return (state_ & WndState_Check) != 0; }
    virtual void SetCheck(bool checked);
    // checkParent: also disabled when an ancestor window is.
    bool IsDisabled(bool checkParent = false) const;
    void EnableWindow(bool enable);
    void SetVisible(bool visible);

    // Sets an attribute; the name is matched without regard to case. False
    // when no class of the chain takes it.
    bool SetAttribute(const QString& name, const QString& value, bool loading = false);

    // Builds the element children of node through the object factory.
    virtual void CreateChildren(const pugi::xml_node& node);
    // Called once the window's attributes and children are all set.
    virtual void OnCreated() {}

    SEventSet* GetEventSet() { return &events_; }
    // Subscribers first; then, unless consumed, the top-level window's
    // OnHostEvent. Gives whether the event was consumed.
    bool FireEvent(EventArgs& args);
    // Where the top-level window sees its controls' events.
    virtual bool OnHostEvent(EventArgs*) { return false; }

    // levels -1: the whole tree; 1: children only.
    SWindow* FindChildByName(const QString& name, int levels = -1) const;
    SWindow* FindChildByID(int id, int levels = -1) const;
    template <class T>
    T* FindChildByName2(const QString& name, int levels = -1) const {
        return CheckClass<T>(FindChildByName(name, levels), [&] {
            std::fprintf(stderr,
                         "FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] "
                         "levels\n",
                         qPrintable(T::GetClassName()), qPrintable(name), levels);
        });
    }
    template <class T>
    T* FindChildByID2(int id, int levels = -1) const {
        return CheckClass<T>(FindChildByID(id, levels), [&] {
            std::fprintf(stderr,
                         "FindChildByID2 Failed, no window of class [%s] with id of [%d] was found within [%d] levels\n",
                         qPrintable(T::GetClassName()), id, levels);
        });
    }

    // The window rectangle less the padding, in the window's coordinates.
    QRect GetClientRect() const;
    // The size the window takes when the layout leaves it open.
    virtual QSize GetDesiredSize() const;
    // Places the SWindow children by their positions.
    void LayoutChildren();

    QColor BackgroundColor() const { return colorBkgnd_; }
    void SetBackgroundColor(const QColor& color);
    ISkinObj* BackgroundSkin() const { return bkgndSkin_; }
    QColor TextColor() const { return colorText_; }

protected:
    // Takes one attribute; lowerName is in lower case. Subclasses take theirs
    // and hand the rest to the base. Gives false for an unknown attribute.
    virtual bool OnAttribute(const QString& lowerName, const QString& value, bool loading);
    // Painting: the background (colour, then skin), then the text.
    void paintEvent(QPaintEvent* event) override;
    virtual void OnPaint(QPainter& painter);
    virtual void DrawBackground(QPainter& painter);
    virtual void DrawContentText(QPainter& painter);
    // Where the text goes: the client rectangle unless a class moves it.
    virtual QRect GetTextRect() const { return GetClientRect(); }
    int TextAlignment() const { return textAlign_; }
    // A press and release of the left button over the window.
    virtual void OnClick() {}

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <class T, class Report>
    static T* CheckClass(SWindow* found, Report report) {
        if (found && found->IsClass(T::GetClassName())) return static_cast<T*>(found);
        report();
        return nullptr;
    }
    void PlaceIn(const QRect& parentRect);

    QString name_;
    int id_ = 0;
    intptr_t userData_ = 0;
    uint32_t state_ = WndState_Normal;
    QString text_;
    bool translateText_ = true;
    QString position_;
    int fixedWidth_ = -1;
    int fixedHeight_ = -1;
    QColor colorBkgnd_;
    QColor colorText_;
    ISkinObj* bkgndSkin_ = nullptr;
    QMargins padding_;
    int textAlign_;
    SEventSet events_;
};

// Parses "a,b,c,d" style lists of integers (decimal or 0x hexadecimal);
// missing numbers stay as they were in values.
void ParseIntList(const QString& text, std::vector<int>& values);
// Decimal or 0x hexadecimal; 0 when text is not a number.
int ParseInt(const QString& text);
bool ParseBool(const QString& text);

}  // namespace SOUI
