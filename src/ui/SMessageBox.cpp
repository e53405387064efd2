/*
 * Builds and runs the modal message box. CreateDialogWindow uses the named layout when the
 * application has it and it creates; otherwise it makes an inline 400-wide frame and
 * BuildPlainLayout fills it. In both cases ShowContent then finds the controls by name, lays a
 * read-only text view over "msgtext", grows the box to fit the text and shows one button set.
 * ShowText must run before FitToText and PlaceTextView, because they read the textFrame_ and
 * textView_ it sets. EndDialog ends the box from a button command, Enter, Escape or a close, and
 * SMessageBox maps the result to IDOK or IDCANCEL.
 */
#include "ui/SMessageBox.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

namespace SOUI {

namespace {

// Pixel geometry of the built-in layout. The text area is what remains between the caption, the
// button bar and the side insets, so in the 180-high frame it starts at 308 by 68 (400-68-24 wide,
// 180-(40+12)-60 high) before FitToText grows it.
constexpr int kPlainWidth = 400;
constexpr int kCaptionHeight = 40;
constexpr int kButtonBarHeight = 60;
constexpr int kTextLeft = 68;
constexpr int kTextRight = 24;
// Lines longer than this wrap even when the screen is wider: a readable line.
constexpr int kWidestText = 640;
// Kept free around the box on the screen.
constexpr int kScreenMargin = 40;

// Default text colour, the accent used for the primary button and for selection, and the warning
// glyph's fill.
const QColor kTextColour(0xc9, 0xcb, 0xd1);
const QColor kAccent(0x3d, 0x7e, 0xff);
const QColor kWarning(0xf2, 0xb1, 0x3c);

// The height the text takes at width, on a copy of the view's document so the
// view's own layout stays as it is.
int TextHeight(const QTextDocument& document, int width) {
    // The height is rounded up, so a layout height of 37.4 gives 38 and the view is not a pixel
    // short.
    const std::unique_ptr<QTextDocument> probe(document.clone());
    probe->setTextWidth(width);
    return static_cast<int>(std::ceil(probe->size().height()));
}

// A text width of -1 turns wrapping off, so idealWidth gives the widest line as typed; FitToText
// widens the box no further than this.
int TextWidthUnwrapped(const QTextDocument& document) {
    const std::unique_ptr<QTextDocument> probe(document.clone());
    probe->setTextWidth(-1);
    return static_cast<int>(std::ceil(probe->idealWidth()));
}

// The "!" badge of the built-in layout: an antialiased filled circle one pixel inside the window,
// with a bold mark sized to two thirds of its height and at least 8 pixels.
class WarningGlyph : public SWindow {
protected:
    void OnPaint(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kWarning);
        const QRect circle = rect().adjusted(1, 1, -1, -1);
        painter.drawEllipse(circle);
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(std::max(8, circle.height() * 2 / 3));
        painter.setFont(bold);
        painter.setPen(QColor(0x1b, 0x1d, 0x23));
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
    }
};

// Button of the built-in layout; the OK button is the primary one and uses the accent colour.
// Pressed darkens and hover lightens the fill by a factor of 1.15, and pressed wins when both are
// set. A click fires a command event with the button's id, which OnHostEvent turns into the
// dialog's result.
class BoxButton : public SWindow {
public:
    explicit BoxButton(bool primary) : primary_(primary) {}

protected:
    void OnPaint(QPainter& painter) override {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = primary_ ? kAccent : QColor(0x2e, 0x31, 0x3a);
        if (GetState() & WndState_PushDown)
            fill = fill.darker(115);
        else if (GetState() & WndState_Hover)
            fill = fill.lighter(115);
        FillRoundRect(painter, rect(), 6, fill);
        painter.setPen(primary_ ? QColor(Qt::white) : QColor(0xe6, 0xe7, 0xea));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, GetWindowText());
    }
    void OnClick() override {
        EventCmd command(this);
        FireEvent(command);
    }

private:
    bool primary_;
};

// Creates a child of parent at a layout position, forwarding constructor arguments; a non-empty
// name lets ShowContent find it with FindChildByName.
template <class Window, class... Args>
Window* AddWindow(SWindow* parent, const QString& name, const QString& position, Args&&... args) {
    auto* window = new Window(std::forward<Args>(args)...);
    window->setParent(parent);
    if (!name.isEmpty()) window->SetAttribute(QStringLiteral("name"), name);
    window->SetAttribute(QStringLiteral("pos"), position);
    return window;
}

BoxButton* AddButton(SWindow* parent, int id, const QString& text, const QString& position) {
    // The button is primary exactly when its id is IDOK.
    auto* button = AddWindow<BoxButton>(parent, QString(), position, id == IDOK);
    button->SetID(id);
    button->SetWindowText(text);
    return button;
}

}  // namespace

SMessageBoxDlg::SMessageBoxDlg(const QString& text, const QString& caption, unsigned type)
    : SHostDialog(QStringLiteral("LAYOUT:SYS_XML_MSGBOX")), text_(text), caption_(caption), type_(type) {}

bool SMessageBoxDlg::CreateDialogWindow(QWidget* owner) {
    const SApplication* app = SApplication::getSingletonPtr();
    // Create is tried only when the layout resource exists; if the resource is missing or Create
    // fails, the box falls back to the built-in frame so the message still appears.
    const bool fromLayout =
        app && app->HasResource(QStringLiteral("LAYOUT"), QStringLiteral("SYS_XML_MSGBOX")) && Create(owner);
    if (!fromLayout) {
        // A 400 by 180 window whose top 40 pixels are marked as caption, with an empty root for
        // BuildPlainLayout to fill.
        const QByteArray plain =
            QStringLiteral("<SOUI width=\"%1\" height=\"180\" caption=\"0,0,-0,%2\"><root/></SOUI>")
                .arg(kPlainWidth)
                .arg(kCaptionHeight)
                .toUtf8();
        if (!CreateFromXml(plain, owner)) return false;
        BuildPlainLayout();
    }
    // Runs for both layouts, so the layout file and the built-in one are filled the same way, by
    // control name.
    ShowContent();
    return true;
}

// The two button sets are added in the order ShowContent relies on: first OK only, then OK and
// Cancel. Both fill the bar and only one is made visible. In the second set Cancel takes the
// right-hand slot that the lone OK has in the first, and OK moves one slot to its left.
void SMessageBoxDlg::BuildPlainLayout() {
    auto* title =
        AddWindow<SWindow>(this, QStringLiteral("msgtitle"), QStringLiteral("20,0,-20,%1").arg(kCaptionHeight));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    AddWindow<WarningGlyph>(this, QStringLiteral("msgicon"), QStringLiteral("24,%1,@28,@28").arg(kCaptionHeight + 20));
    AddWindow<SWindow>(
        this, QStringLiteral("msgtext"),
        QStringLiteral("%1,%2,-%3,-%4").arg(kTextLeft).arg(kCaptionHeight + 12).arg(kTextRight).arg(kButtonBarHeight));
    auto* buttons =
        AddWindow<SWindow>(this, QStringLiteral("btnSwitch"), QStringLiteral("0,-%1,-0,-0").arg(kButtonBarHeight));
    auto* okOnly = AddWindow<SWindow>(buttons, QString(), QStringLiteral("0,0,-0,-0"));
    AddButton(okOnly, IDOK, QStringLiteral("OK"), QStringLiteral("-120,12,@100,@34"));
    auto* okCancel = AddWindow<SWindow>(buttons, QString(), QStringLiteral("0,0,-0,-0"));
    AddButton(okCancel, IDOK, QStringLiteral("OK"), QStringLiteral("-232,12,@100,@34"));
    AddButton(okCancel, IDCANCEL, QStringLiteral("Cancel"), QStringLiteral("-120,12,@100,@34"));
    // Positions the new children now, so ShowContent and FitToText read real client rects.
    LayoutChildren();
}

void SMessageBoxDlg::ShowContent() {
    setWindowTitle(Translate(caption_));
    if (SWindow* title = FindChildByName(QStringLiteral("msgtitle"))) title->SetWindowText(caption_);
    if (SWindow* text = FindChildByName(QStringLiteral("msgtext"))) {
        ShowText(*text);
        FitToText();
    }
    SWindow* buttonSets = FindChildByName(QStringLiteral("btnSwitch"));
    if (!buttonSets) return;
    std::vector<SWindow*> sets;
    for (QObject* child : buttonSets->children()) {
        if (auto* window = dynamic_cast<SWindow*>(child)) sets.push_back(window);
    }
    if (sets.empty()) return;
    // Index 0 for OK-only and 1 otherwise, clamped to the last set, so a layout with a single set
    // shows it for either type. OkOnly looks only at the low four bits of type_, and any value
    // there other than MB_OKCANCEL counts as OK-only.
    const size_t shown = std::min<size_t>(OkOnly() ? 0 : 1, sets.size() - 1);
    for (size_t i = 0; i < sets.size(); ++i) sets[i]->SetVisible(i == shown);
}

void SMessageBoxDlg::ShowText(SWindow& frame) {
    // The frame keeps the untranslated text as its window text; the event filter stops the frame
    // from painting it, so only the view's copy is seen.
    frame.SetWindowText(text_);
    frame.installEventFilter(this);
    textFrame_ = &frame;
    textView_ = new QTextEdit(&frame);
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Breaks at word boundaries, and inside a word only when that word alone is wider than the
    // line.
    textView_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With no document margin, the sizes TextHeight and TextWidthUnwrapped measure carry no margin
    // of the document's own.
    textView_->document()->setDocumentMargin(0);
    textView_->setFont(frame.font());
    const QColor colour = frame.TextColor().isValid() ? frame.TextColor() : kTextColour;
    textView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; "
                                            "selection-background-color: %2; selection-color: white; }")
                                 .arg(colour.name(QColor::HexArgb), kAccent.name()));
    // setPlainText keeps markup-like characters as typed instead of reading them as rich text.
    textView_->setPlainText(Translate(text_));
    textView_->show();
}

// Grows the box to fit the text but never shrinks it below the layout's size. around is all of the
// dialog outside the frame's client area, and room is the largest client area the screen allows.
// Example on the built-in layout with a large screen: client 308 by 68, around 92 by 112. A text
// whose longest line is 900 pixels gets width min(900, 640, room) = 640, and if it is 150 tall at
// that width the dialog becomes 732 by 262.
void SMessageBoxDlg::FitToText() {
    const QRect client = textFrame_->GetClientRect();
    const QSize around = size() - client.size();
    const QScreen* onScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the limit is 640 by 640.
    const QSize room = onScreen ? onScreen->availableGeometry().size() - QSize(kScreenMargin, kScreenMargin) - around
                                : QSize(kWidestText, kWidestText);
    const QTextDocument& document = *textView_->document();
    const int width =
        std::max(client.width(), std::min({TextWidthUnwrapped(document), kWidestText, room.width()}));
    // Height is measured at the chosen width, so a wider box needs fewer wrapped lines; text still
    // taller than room is capped and scrolls in the view.
    const int height = std::max(client.height(), std::min(TextHeight(document, width), room.height()));
    if (width != client.width() || height != client.height()) {
        resize(around + QSize(width, height));
        // The relayout resizes the frame before PlaceTextView reads its client rect.
        LayoutChildren();
    }
    PlaceTextView();
}

// The text sits in the middle of its frame when it is shorter than the frame.
void SMessageBoxDlg::PlaceTextView() {
    // The view is as tall as the text at the frame's width but no taller than the frame, with the
    // spare height split above and below; for example, a 20-pixel text in a 68-pixel frame starts
    // 24 pixels down.
    const QRect client = textFrame_->GetClientRect();
    const int height = std::min(client.height(), TextHeight(*textView_->document(), client.width()));
    textView_->setGeometry(client.left(), client.top() + (client.height() - height) / 2, client.width(), height);
}

bool SMessageBoxDlg::eventFilter(QObject* watched, QEvent* event) {
    // Swallowing the frame's paint hides its own drawing of the window text under the view. A
    // resize is only followed, not swallowed, so the base class still sees it.
    if (watched == textFrame_ && event->type() == QEvent::Paint) return true;
    if (watched == textFrame_ && event->type() == QEvent::Resize) PlaceTextView();
    return SHostDialog::eventFilter(watched, event);
}

SWindow* SMessageBoxDlg::FindButton(int id) const {
    // Searches all descendants, not just direct children. Both button sets hold an IDOK button,
    // and isVisibleTo(this) picks the one in the shown set, even before the dialog itself is
    // shown.
    for (QWidget* widget : findChildren<QWidget*>()) {
        auto* window = dynamic_cast<SWindow*>(widget);
        if (window && window->GetID() == id && window->isVisibleTo(this)) return window;
    }
    return nullptr;
}

intptr_t SMessageBoxDlg::DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_CLOSE) {
        EndDialog(OkOnly() ? IDOK : IDCANCEL);
        return 0;
    }
    return SHostDialog::DefMessage(message, wParam, lParam);
}

bool SMessageBoxDlg::OnHostEvent(EventArgs* args) {
    // Only command events from the OK or Cancel id end the box; anything else is returned
    // unhandled for the base class.
    if (args->GetID() != kEventCommand || (args->idFrom != IDOK && args->idFrom != IDCANCEL)) return false;
    EndDialog(args->idFrom);
    return true;
}

void SMessageBoxDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through WM_CLOSE, so it ends the box the same way closing does: IDOK when
        // only OK is shown.
        SendMessage(WM_CLOSE);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter gives IDOK with either button set shown, including OK and Cancel.
        EndDialog(IDOK);
    } else {
        SHostDialog::keyPressEvent(event);
    }
}

int SMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type) {
    SMessageBoxDlg box(text, caption, type);
    const int result = box.DoModal(owner);
    // A negative DoModal result becomes IDCANCEL, so callers see only the two ids.
    return result < 0 ? IDCANCEL : result;
}

}  // namespace SOUI
