/*
 * Provides a single-line edit control: a frameless QLineEdit child fills the client rectangle, and
 * the window paints the field and its border behind it. The editor's textChanged signal copies the
 * text into the window's own text and fires EventRENotify, so typed and programmatic changes reach
 * subscribers the same way. Layout attributes are routed through OnAttribute onto the editor, and
 * ApplyStyle recomputes its colours whenever one of them changes. The event filter hands the
 * editor's key and mouse button events to the virtual hooks first, and repaints on focus changes
 * so the border follows the focus.
 */
#include "ui/SEdit.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"
#include "ui/SStdCtrls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

namespace SOUI {

// The digits-only validator is built here but attached only by the "number" attribute; it is
// parented to the editor, so it lives as long as the editor does, whether or not it is in use.
SRichEdit::SRichEdit(QWidget* parent)
    : SWindow(parent),
      lineEdit_(new QLineEdit(this)),
      digitsOnly_(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), lineEdit_)) {
    // No frame of its own: DrawBackground paints the border and fill, and the editor stays
    // transparent over them.
    lineEdit_->setFrame(false);
    lineEdit_->setGeometry(GetClientRect());
    // The filter routes the editor's events to eventFilter; setting the focus proxy makes focusing
    // the window focus the editor.
    lineEdit_->installEventFilter(this);
    setFocusProxy(lineEdit_);
    // The lambda calls the base SetWindowText, not this class's override, which would call setText
    // on the editor again. textChanged also fires for setText, so text set from code notifies too.
    QObject::connect(lineEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        SWindow::SetWindowText(text);
        EventRENotify changed(this, kEditNotifyChange);
        FireEvent(changed);
    });
    // Applies the default colours before any attribute is parsed; cuecolor and colortext later
    // re-run it.
    ApplyStyle();
}

// The editor outlives this part of the window; it must not call back into it.
SRichEdit::~SRichEdit() { lineEdit_->removeEventFilter(this); }

// The raw flag is ignored: the editor's text is always returned untranslated.
QString SRichEdit::GetWindowText(bool) const { return lineEdit_->text(); }

void SRichEdit::SetWindowText(const QString& text) {
    // Skipping an unchanged text means textChanged is not emitted, so setting the same text fires
    // no event.
    if (text != lineEdit_->text()) lineEdit_->setText(text);
}

QSize SRichEdit::GetDesiredSize() const {
    // About twelve digits and the field's border and inner padding.
    const QFontMetrics metrics(font());
    const QRect client = GetClientRect();
    // Example: a '0' advance of 7 and a line height of 15 give 7*12+16 = 100 by 15+12 = 27, plus
    // whatever the window adds around its client rectangle (padding, margin).
    return QSize(metrics.horizontalAdvance(QLatin1Char('0')) * 12 + 16, metrics.height() + 12) +
           QSize(width() - client.width(), height() - client.height());
}

// Names arrive lower-cased. The edit's own attributes are handled first; everything else goes to
// SWindow, and when SWindow accepts it, the editor is brought back in line.
bool SRichEdit::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (lowerName == "cuetext") {
        // Without an application singleton, the cue text is shown exactly as given.
        const QString cue = app ? app->Tr(app->ResolveString(value)) : value;
        lineEdit_->setPlaceholderText(cue);
    } else if (lowerName == "cuecolor") {
        cueColor_ = ColorByName(value);
        ApplyStyle();
    } else if (lowerName == "readonly") {
        lineEdit_->setReadOnly(ParseBool(value));
    } else if (lowerName == "number") {
        // Turning "number" off removes the validator from the editor, but it is kept for a later
        // "number" of true.
        lineEdit_->setValidator(ParseBool(value) ? digitsOnly_ : nullptr);
    } else if (lowerName == "maxbuf") {
        const int most = ParseInt(value);
        // Zero or a negative value falls back to 32767, QLineEdit's own default limit.
        lineEdit_->setMaxLength(most > 0 ? most : 32767);
    } else if (lowerName == "password") {
        lineEdit_->setEchoMode(ParseBool(value) ? QLineEdit::Password : QLineEdit::Normal);
    } else if (SWindow::OnAttribute(lowerName, value, loading)) {
        if (lowerName == "colortext") ApplyStyle();
        if (lowerName == "align") lineEdit_->setAlignment(Qt::Alignment(TextAlignment()));
        if (lowerName == "padding" || lowerName == "margin") lineEdit_->setGeometry(GetClientRect());
    } else {
        // False tells the caller the attribute is unknown to both this class and SWindow.
        return false;
    }
    return true;
}

void SRichEdit::ApplyStyle() {
    // An invalid (unset) text colour falls back to the standard look's text colour; the selection
    // always uses the accent colour.
    const QColor text = TextColor().isValid() ? TextColor() : QColor(StdLook::kText);
    lineEdit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0 6px; "
                                            "color: %1; selection-background-color: %2; selection-color: %3; }"
                                            "QLineEdit:disabled { color: %4; }")
                                 .arg(StdLook::Css(text), StdLook::Css(QColor(StdLook::kAccent)),
                                      StdLook::Css(QColor(StdLook::kText)), StdLook::Css(QColor(StdLook::kTextDim))));
    // The cue colour goes through the palette's PlaceholderText role rather than the style sheet;
    // without a valid cueColor it is the dim text colour.
    QPalette cue = lineEdit_->palette();
    cue.setColor(QPalette::PlaceholderText, cueColor_.isValid() ? cueColor_ : QColor(StdLook::kTextDim));
    lineEdit_->setPalette(cue);
}

// A background skin replaces the whole drawing, border included.
void SRichEdit::DrawBackground(QPainter& painter) {
    if (BackgroundSkin()) {
        SWindow::DrawBackground(painter);
        return;
    }
    QColor border(StdLook::kBorder);
    // Border priority: disabled first, then focus, then hover, then the plain border.
    if (!isEnabled())
        border = QColor(StdLook::kTrack);
    else if (lineEdit_->hasFocus())
        border = QColor(StdLook::kAccent);
    else if (GetState() & WndState_Hover)
        border = QColor(StdLook::kBorderHover);
    QColor fill = BackgroundColor().isValid() ? BackgroundColor() : QColor(StdLook::kField);
    // A disabled field is darkened by a factor of 1.15.
    if (!isEnabled()) fill = fill.darker(115);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset puts the 1-pixel pen on pixel centres inside the widget, with 4-pixel
    // corner radii.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

void SRichEdit::resizeEvent(QResizeEvent* event) {
    // Keeps the editor covering the client area as the window resizes.
    lineEdit_->setGeometry(GetClientRect());
    SWindow::resizeEvent(event);
}

bool SRichEdit::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object are left to the base class.
    if (watched != lineEdit_) return SWindow::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            // Returning the hook's true stops the event before the editor sees it; this happens
            // even while the edit is disabled.
            return OnEditKeyPress(static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return OnEditMouseButton(static_cast<QMouseEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Focus changes are not consumed; the repaint lets DrawBackground switch the border to
            // or from the accent.
            update();
            return false;
        default:
            return false;
    }
}

// Adds no behaviour; it differs from SRichEdit only by the class name it declares.
SEdit::SEdit(QWidget* parent) : SRichEdit(parent) {}

}  // namespace SOUI
