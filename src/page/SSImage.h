// SSImage: a skin picture that tells which colour was clicked (layout tag
// "stimage"); the colour panel's pad. It paints state 0 of its "skin" over
// the control. A left press reads the pixel under it from state 0 rendered
// at the skin's own size (not the size the control stretches it to) and
// hands it to the function proxy; a press outside the picture gives 0.
#pragma once

#include "ui/SSkin.h"
#include "ui/SWindow.h"

#include <cstdint>
#include <memory>

class SSImage : public SOUI::SWindow {
    SOUI_CLASS_NAME(SSImage, SOUI::SWindow, "stimage")

public:
    // Called with every left press: flags are the key-state flags of the
    // press (1 left button, 2 right button, 4 Shift, 8 Ctrl, 0x10 middle
    // button), (x, y) the point in host coordinates and colour the picked
    // pixel as 0xAARRGGBB: blue in byte 0, green in byte 1, red in byte 2,
    // alpha in byte 3.
    class IFuncProxy {
    public:
        virtual ~IFuncProxy() = default;
        virtual void Call(uintptr_t flags, int x, int y, uint32_t* colour) = 0;
    };

    // Calls a member function of owner.
    template <class Owner>
    class FuncProxy : public IFuncProxy {
    public:
        using Handler = void (Owner::*)(uintptr_t flags, int x, int y, uint32_t* colour);
        FuncProxy(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {}
        void Call(uintptr_t flags, int x, int y, uint32_t* colour) override {
            (owner_->*handler_)(flags, x, y, colour);
        }

    private:
        Owner* owner_;
        Handler handler_;
    };

    explicit SSImage(QWidget* parent = nullptr);

    // Replaces the proxy; the old one is deleted. Null removes it.
    void SetFuncProxy(std::unique_ptr<IFuncProxy> proxy);
    // The skin's pixel at point (control coordinates) as the proxy gets it;
    // 0 outside the picture or without a skin.
    uint32_t PixelAt(const QPoint& point) const;
    QSize GetDesiredSize() const override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SOUI::ISkinObj* skin_ = nullptr;
    std::unique_ptr<IFuncProxy> proxy_;
};
