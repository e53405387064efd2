// ColorPanel: picks a colour in one copy of the colour-panel layout: a click
// on the colour pad, one of eight preset radios, or the automatic radio (no
// colour). It shows the pick in the preview and as red, green and blue
// numbers, and hands it to its listener. The keyboard page owns two, for the
// foreground and the background colour; each looks up its controls only
// inside its own container, so both copies use the same control names.
//
// Colours are 32-bit: red in byte 0, green in byte 1, blue in byte 2, alpha
// in byte 3; 0 is no colour.
#pragma once

#include "page/SSImage.h"
#include "ui/SEdit.h"
#include "ui/SStdCtrls.h"
#include "ui/SWindow.h"

#include <cstdint>
#include <memory>

class ColorPanel {
public:
    class IProxy {
    public:
        virtual ~IProxy() = default;
        virtual void OnColor(uint32_t color) = 0;
    };
    // Hands picks to a member function of owner.
    template <class Owner>
    class Listener : public IProxy {
    public:
        Listener(Owner* owner, void (Owner::*handler)(uint32_t)) : owner_(owner), handler_(handler) {}
        void OnColor(uint32_t color) override { (owner_->*handler_)(color); }

    private:
        Owner* owner_;
        void (Owner::*handler_)(uint32_t);
    };

    ColorPanel() = default;
    virtual ~ColorPanel() = default;
    ColorPanel(const ColorPanel&) = delete;
    ColorPanel& operator=(const ColorPanel&) = delete;

    // Finds the controls inside container and subscribes to them.
    void Init(SOUI::SWindow* container);
    // Takes the listener, deleting the one set before.
    void SetListener(IProxy* listener) { listener_.reset(listener); }
    // The page offers it the events nobody consumed; it consumes none.
    virtual bool OnEvent(SOUI::EventArgs* args);

    SOUI::SRadioBox* AutoRadio() const { return autoRadio_; }

    // The colour of a preset radio by its id; false for another id.
    static bool PresetColor(int id, uint32_t& color);

private:
    bool OnRadioState(SOUI::EventArgs* args);
    void OnPad(uintptr_t wParam, int x, int y, uint32_t* pixel);
    void Show(uint32_t color, int red, int green, int blue);

    SSImage* pad_ = nullptr;
    SOUI::SWindow* preview_ = nullptr;
    SOUI::SEdit* red_ = nullptr;
    SOUI::SEdit* green_ = nullptr;
    SOUI::SEdit* blue_ = nullptr;
    SOUI::SRadioBox* autoRadio_ = nullptr;
    std::unique_ptr<IProxy> listener_;
};
