// SAnimImg ("anmimg"): a picture that plays the states of a skin as frames.
// When the mouse comes over it, it plays "ani_in" from state 0 and holds the
// last state while the mouse stays; once the mouse has left, "ani_out" plays
// and the control comes back to rest on state 0 of "ani_in". With "autorun"
// (seconds, 0 or more) it plays "ani_in" on its own that long after creation
// and again that long after each play, resting between plays.
//   <anmimg pos="10,10" ani_in="ani_mode_macro_in" ani_out="ani_mode_macro_out"
//           interval="50" autorun="-1"/>
// Attributes (names without regard to case): "interval" (milliseconds
// between frames, 50), "autorun" (-1, off), "ani_in", "ani_out". Numbers are
// decimal or 0x hexadecimal; anything else reads as 0. Register the class
// with the object factory. Frames are counted on the host window's timeline,
// 10 ms a call.
#pragma once

#include "controls/HostTimelineLink.h"
#include "ui/SHostWnd.h"
#include "ui/SWindow.h"

#include <cstdint>

namespace SOUI {
class ISkinObj;
}

class SAnimImg : public SOUI::SWindow, public SOUI::ITimelineHandler {
    SOUI_CLASS_NAME(SAnimImg, SOUI::SWindow, "anmimg")

public:
    enum Phase { Phase_Rest = 0, Phase_In = 1, Phase_Out = 2 };
    static constexpr int kTimelineStep = 10;

    explicit SAnimImg(QWidget* parent = nullptr);

    int GetPhase() const { return phase_; }
    int GetFrame() const { return frame_; }
    int GetInterval() const { return interval_; }
    int GetAutorun() const { return autorun_; }
    SOUI::ISkinObj* GetAniInSkin() const { return aniIn_; }
    SOUI::ISkinObj* GetAniOutSkin() const { return aniOut_; }
    // ani_in's size; nothing without it.
    QSize GetDesiredSize() const override;

    void OnCreated() override;
    void OnNextFrame() override;

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // Only the frame, over the client rectangle.
    void OnPaint(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Step();
    bool AutorunOn() const { return autorun_ >= 0; }
    void ScheduleAutorun();

    int interval_ = 50;
    int autorun_ = -1;
    SOUI::ISkinObj* aniIn_ = nullptr;
    SOUI::ISkinObj* aniOut_ = nullptr;
    int phase_ = Phase_Rest;
    int frame_ = 0;
    int frameClock_ = 0;
    int hoverCount_ = 0;
    bool autorunPending_ = false;
    int64_t autorunClock_ = 0;
    int64_t autorunPeriod_ = 0;
    HostTimelineLink timeline_{this};
};
