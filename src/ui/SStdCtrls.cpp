/*
 * Implements the self-painting standard controls and the dark fallback look they share, and
 * registers all standard control classes with the application. Check and radio boxes share
 * SToggleBox, which paints the background, then a state image at the left, then the text. The
 * state image is an eight-frame strip, indexed by interaction state plus 4 when checked. Without a
 * "skin" attribute, the strip is drawn once in code and shared by every box of that kind. Buttons
 * and toggle boxes fire EventCmd from OnClick. Radio boxes also uncheck their sibling radio boxes.
 */
#include "ui/SStdCtrls.h"

#include "ui/SApp.h"
#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SSkin.h"
#include "ui/SSliderBar.h"

#include <QFontMetrics>
#include <QPainterPath>

#include <algorithm>

namespace SOUI {

namespace {

// This is the side of one frame in pixels. The strip is 8 frames wide, so it measures 128x16.
constexpr int kBoxSize = 16;

// Square gives the check box frames; Circle gives the radio box frames.
enum class BoxShape { Square, Circle };

// Eight frames of the dark look, in the order of the eight-state index.
QImage DrawBoxFrames(BoxShape shape) {
    // Premultiplied ARGB with a transparent fill keeps the area around each box see-through when
    // the strip is drawn.
    QImage image(kBoxSize * 8, kBoxSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < 8; ++index) {
        // Frames 0–3 are unchecked and frames 4–7 are checked. In both halves, index % 4 gives
        // normal, hover, pushed or disabled. For example, frame 6 is checked and pushed.
        const bool checked = index >= 4;
        const int state = index % 4;
        QColor fill(StdLook::kField);
        QColor border(state == 1 ? StdLook::kBorderHover : StdLook::kBorder);
        QColor mark(StdLook::kText);
        if (checked) {
            // Checked boxes are filled with the accent colour for their state. The border takes
            // the same colour, so it disappears into the fill.
            const QRgb accents[4] = {StdLook::kAccent, StdLook::kAccentHover, StdLook::kAccentPressed, StdLook::kTrack};
            fill = QColor(accents[state]);
            border = fill;
        } else if (state == 2) {
            fill = QColor(StdLook::kFacePressed);
            border = QColor(StdLook::kAccent);
        }
        // The disabled state overrides the earlier choices of border and mark. Only an unchecked
        // disabled box also changes its fill.
        if (state == 3) {
            border = QColor(StdLook::kTrack);
            mark = QColor(StdLook::kTextDim);
            if (!checked) fill = QColor(StdLook::kFaceDisabled);
        }
        // The half-pixel inset puts the 1px pen on pixel centres. The box is 13x13 inside its 16px
        // frame.
        const QRectF box(index * kBoxSize + 1.5, 1.5, kBoxSize - 3, kBoxSize - 3);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        if (shape == BoxShape::Square) {
            painter.drawRoundedRect(box, 3, 3);
        } else {
            painter.drawEllipse(box);
        }
        // Unchecked frames carry no mark.
        if (!checked) continue;
        if (shape == BoxShape::Square) {
            QPainterPath tick;
            tick.moveTo(box.left() + 3, box.center().y());
            tick.lineTo(box.left() + 5.5, box.bottom() - 3.5);
            tick.lineTo(box.right() - 3, box.top() + 3.5);
            painter.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(box.center(), 3, 3);
        }
    }
    painter.end();
    return image;
}

ISkinObj* BuiltInCheckSkin() {
    // Function-local statics are built on first use and then shared by every check box for the
    // rest of the program.
    static SSkinImgList skin(DrawBoxFrames(BoxShape::Square), 8, false);
    return &skin;
}

ISkinObj* BuiltInRadioSkin() {
    static SSkinImgList skin(DrawBoxFrames(BoxShape::Circle), 8, false);
    return &skin;
}

}  // namespace

// Writes the alpha as the integer 0–255 that QColor::alpha returns, the same scale as the colour
// channels.
QString StdLook::Css(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Each tag becomes creatable only after its class is registered here.
void RegisterStandardControls(SApplication& app) {
    app.RegisterWindowClass<SWindow>();
    app.RegisterWindowClass<SStatic>();
    app.RegisterWindowClass<SImageWnd>();
    app.RegisterWindowClass<SButton>();
    app.RegisterWindowClass<SImageButton>();
    app.RegisterWindowClass<SCheckBox>();
    app.RegisterWindowClass<SRadioBox>();
    app.RegisterWindowClass<SRichEdit>();
    app.RegisterWindowClass<SEdit>();
    app.RegisterWindowClass<SComboBox>();
    app.RegisterWindowClass<SSliderBar>();
}

SStatic::SStatic(QWidget* parent) : SWindow(parent) {}

// Either attribute name sets the same flag.
bool SStatic::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "multilines" || lowerName == "wordwrap") {
        wordWrap_ = ParseBool(value);
        update();
        return true;
    }
    return SWindow::OnAttribute(lowerName, value, loading);
}

void SStatic::DrawContentText(QPainter& painter) {
    const QString text = GetWindowText();
    if (text.isEmpty()) return;
    painter.setFont(font());
    // An invalid TextColor means none was set, so the palette's window text colour is used.
    QColor color = TextColor().isValid() ? TextColor() : palette().color(QPalette::WindowText);
    // Disabled text keeps its colour at half the alpha. For example, 255 becomes 127.
    if (!isEnabled()) color.setAlpha(color.alpha() / 2);
    painter.setPen(color);
    painter.drawText(GetTextRect(), TextAlignment() | (wordWrap_ ? Qt::TextWordWrap : 0), text);
}

SImageWnd::SImageWnd(QWidget* parent) : SWindow(parent) {}

void SImageWnd::SetSkin(ISkinObj* skin) {
    skin_ = skin;
    update();
}

void SImageWnd::SetIcon(int index) {
    iconIndex_ = index;
    update();
}

// Without a skin, the size comes from SWindow.
QSize SImageWnd::GetDesiredSize() const { return skin_ ? skin_->GetSkinSize() : SWindow::GetDesiredSize(); }

bool SImageWnd::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "skin") {
        SetSkin(SkinByName(value));
    } else if (lowerName == "iconindex") {
        SetIcon(ParseInt(value));
    } else if (lowerName == "keepaspect") {
        keepAspect_ = ParseBool(value);
        update();
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

void SImageWnd::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    if (!skin_) return;
    QRect target = GetClientRect();
    if (keepAspect_) {
        // Example: a 100x50 skin in a 200x200 client scales to 200x100 and is placed 50px down
        // from the top.
        const QSize fitted = skin_->GetSkinSize().scaled(target.size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(target.left() + (target.width() - fitted.width()) / 2,
                              target.top() + (target.height() - fitted.height()) / 2),
                       fitted);
    }
    // The skin is drawn in state iconIndex_ over the fitted or full rectangle.
    skin_->DrawByIndex(painter, target, iconIndex_);
}

SButton::SButton(QWidget* parent) : SWindow(parent) {
    // The alignment goes through the attribute path, so a layout's own "align" attribute can
    // override it.
    SetAttribute(QStringLiteral("align"), QStringLiteral("center"));
    // The built-in face is dark; a layout's colorText still wins.
    QPalette textOnFace = palette();
    textOnFace.setColor(QPalette::WindowText, QColor(StdLook::kText));
    setPalette(textOnFace);
}

QSize SButton::GetDesiredSize() const {
    QSize size = SWindow::GetDesiredSize();
    // Room around the text on the built-in face.
    if (drawFace_ && !BackgroundSkin()) size += QSize(24, 12);
    return size;
}

// Disabled outranks pushed, and pushed outranks hover.
int SButton::GetStateIndex() const {
    const uint32_t state = GetState();
    if (!isEnabled()) return 3;
    if (state & WndState_PushDown) return 2;
    if (state & WndState_Hover) return 1;
    return 0;
}

void SButton::DrawBackground(QPainter& painter) {
    // A background colour is filled first, and a skin or the face is then painted over it.
    if (BackgroundColor().isValid()) painter.fillRect(rect(), BackgroundColor());
    if (ISkinObj* skin = BackgroundSkin()) {
        // With a skin, the built-in face is skipped even when drawFace_ is true.
        skin->DrawByIndex(painter, rect(), GetStateIndex());
        return;
    }
    if (!drawFace_) return;
    const QRgb faces[4] = {StdLook::kFace, StdLook::kFaceHover, StdLook::kFacePressed, StdLook::kFaceDisabled};
    const int state = GetStateIndex();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(state == 2 ? StdLook::kAccent : StdLook::kBorder), 1));
    painter.setBrush(QColor(faces[state]));
    // The half-pixel adjustment keeps the 1px border inside the window and sharp. The border turns
    // to the accent colour while the button is pushed.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

void SButton::OnClick() {
    EventCmd command(this);
    FireEvent(command);
}

// Only the flag is changed here; all painting and clicking come from SButton.
SImageButton::SImageButton(QWidget* parent) : SButton(parent) { drawFace_ = false; }

SToggleBox::SToggleBox(ISkinObj* builtInSkin, QWidget* parent) : SWindow(parent), checkSkin_(builtInSkin) {}

QSize SToggleBox::GetDesiredSize() const {
    const QSize image = checkSkin_ ? checkSkin_->GetSkinSize() : QSize(0, 0);
    const QString text = GetWindowText();
    // QFontMetrics::size with flags 0 measures every line of multi-line text.
    const QSize textSize = text.isEmpty() ? QSize(0, 0) : QFontMetrics(font()).size(0, text);
    // The gap is added only when there is both an image and text. Example: a 16x16 image with
    // 40x14 text gives 16+6+40 = 62 by 16, plus the window's frame around the client rectangle.
    const int gap = image.width() > 0 && textSize.width() > 0 ? kTextGap : 0;
    const QRect client = GetClientRect();
    return QSize(image.width() + gap + textSize.width(), std::max(image.height(), textSize.height())) +
           QSize(width() - client.width(), height() - client.height());
}

bool SToggleBox::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "skin") {
        // An unknown skin name leaves checkSkin_ null, so no image is drawn, not even the built-in
        // one.
        checkSkin_ = SkinByName(value);
        update();
    } else if (lowerName == "checked") {
        SetCheck(ParseBool(value));
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

void SToggleBox::OnPaint(QPainter& painter) {
    DrawBackground(painter);
    DrawCheckImage(painter);
    DrawContentText(painter);
}

void SToggleBox::DrawCheckImage(QPainter& painter) {
    if (checkSkin_) checkSkin_->DrawByIndex(painter, GetCheckImageRect(), GetEightStateIndex());
}

QRect SToggleBox::GetCheckImageRect() const {
    if (!checkSkin_) return {};
    const QRect client = GetClientRect();
    const QSize size = checkSkin_->GetSkinSize();
    // The vertical offset is half the height left over. The image keeps the skin's size and is not
    // stretched.
    return QRect(QPoint(client.left(), client.top() + (client.height() - size.height()) / 2), size);
}

QRect SToggleBox::GetTextRect() const {
    QRect text = GetClientRect();
    // The text starts after the image and the gap. Without an image, the text uses the whole
    // client rectangle.
    if (checkSkin_) text.setLeft(text.left() + checkSkin_->GetSkinSize().width() + kTextGap);
    return text;
}

int SToggleBox::GetEightStateIndex() const {
    const uint32_t state = GetState();
    int index = 0;
    if (!isEnabled())
        index = 3;
    else if (state & WndState_PushDown)
        index = 2;
    else if (state & WndState_Hover)
        index = 1;
    // Example: an enabled, checked box under the mouse gives 1 + 4 = 5.
    return IsChecked() ? index + 4 : index;
}

SCheckBox::SCheckBox(QWidget* parent) : SToggleBox(BuiltInCheckSkin(), parent) {}

void SCheckBox::OnClick() {
    // The check flips before EventCmd fires, so handlers see the new state.
    SetCheck(!IsChecked());
    EventCmd command(this);
    FireEvent(command);
}

SRadioBox::SRadioBox(QWidget* parent) : SToggleBox(BuiltInRadioSkin(), parent) {}

void SRadioBox::SetCheck(bool checked) {
    // Only checking clears the group. Unchecking touches no sibling, and a box with no parent has
    // no group.
    if (checked && parentWidget()) {
        for (QObject* object : parentWidget()->children()) {
            auto* sibling = dynamic_cast<SRadioBox*>(object);
            // Runs ModifyState(0, WndState_Check) on every other SRadioBox child of the same
            // parent. Children of other types are passed over by the dynamic_cast.
            if (sibling && sibling != this) sibling->ModifyState(0, WndState_Check);
        }
    }
    SToggleBox::SetCheck(checked);
}

void SRadioBox::OnClick() {
    // A click never unchecks, so clicking the checked box again only fires EventCmd.
    SetCheck(true);
    EventCmd command(this);
    FireEvent(command);
}

}  // namespace SOUI
