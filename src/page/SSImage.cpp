/*
 * Implements the colour-picking picture: painting draws skin state 0 stretched over the control,
 * while a left press reads the pixel from state 0 at the skin's own size, converts the point to
 * host coordinates and passes flags, point and colour to the proxy before the base press handling.
 */
#include "page/SSImage.h"

#include "ui/SApp.h"

#include <QMouseEvent>

namespace {

// The key-state flags of a button message.
uintptr_t KeyStateFlags(const QMouseEvent& event) {
    uintptr_t flags = 0;
    if (event.buttons() & Qt::LeftButton) flags |= 0x01;
    if (event.buttons() & Qt::RightButton) flags |= 0x02;
    if (event.modifiers() & Qt::ShiftModifier) flags |= 0x04;
    if (event.modifiers() & Qt::ControlModifier) flags |= 0x08;
    if (event.buttons() & Qt::MiddleButton) flags |= 0x10;
    return flags;
}

}  // namespace

SSImage::SSImage(QWidget* parent) : SWindow(parent) {}

void SSImage::SetFuncProxy(std::unique_ptr<IFuncProxy> proxy) { proxy_ = std::move(proxy); }

uint32_t SSImage::PixelAt(const QPoint& point) const {
    // The bounds are the skin's own size, not the control's: with a 100x50 skin, a press at (120,
    // 10) on a wider control gives 0.
    if (!skin_ || !QRect(QPoint(0, 0), skin_->GetSkinSize()).contains(point)) return 0;
    return skin_->RenderState(0).pixel(point);
}

QSize SSImage::GetDesiredSize() const { return skin_ ? skin_->GetSkinSize() : SWindow::GetDesiredSize(); }

bool SSImage::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName != "skin") return SWindow::OnAttribute(lowerName, value, loading);
    skin_ = SOUI::SkinByName(value);
    update();
    return true;
}

void SSImage::OnPaint(QPainter& painter) {
    if (skin_) skin_->DrawByIndex(painter, rect(), 0);
}

void SSImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint local = event->position().toPoint();
        uint32_t colour = PixelAt(local);
        // Host coordinates here are relative to the top-level window.
        const QPoint inHost = mapTo(window(), local);
        if (proxy_) proxy_->Call(KeyStateFlags(*event), inHost.x(), inHost.y(), &colour);
    }
    // The base handling runs for every button, after the proxy.
    SWindow::mousePressEvent(event);
}
