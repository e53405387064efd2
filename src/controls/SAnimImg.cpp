/*
 * Plays hover animations from the host's timeline. Each call of OnNextFrame adds kTimelineStep ms
 * to frameClock_ while a phase plays and calls Step once interval_ ms have gathered. Step moves
 * frame_ through ani_in, holds the last frame while hovered, then plays ani_out and rests.
 * enterEvent restarts ani_in from frame 0. Autorun counts autorunClock_ up to autorunPeriod_ and
 * then starts ani_in again. OnPaint draws the current frame, or state 0 of ani_in at rest.
 */
#include "controls/SAnimImg.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QPainter>

using namespace SOUI;

// Every window of the toolkit sees the mouse enter and leave.
SAnimImg::SAnimImg(QWidget* parent) : SWindow(parent) {}

QSize SAnimImg::GetDesiredSize() const { return aniIn_ ? aniIn_->GetSkinSize() : QSize(0, 0); }

bool SAnimImg::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "interval") {
        interval_ = ParseInt(value);
    } else if (lowerName == "autorun") {
        autorun_ = ParseInt(value);
    } else if (lowerName == "ani_in") {
        aniIn_ = SkinByName(value);
        update();
    } else if (lowerName == "ani_out") {
        aniOut_ = SkinByName(value);
        update();
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

void SAnimImg::OnCreated() {
    SWindow::OnCreated();
    // The link is attached from both OnCreated and showEvent, depending on when the control joins
    // its host's tree; a second Attach does nothing.
    timeline_.Attach(this);
    if (AutorunOn()) ScheduleAutorun();
}

void SAnimImg::showEvent(QShowEvent* event) {
    timeline_.Attach(this);
    SWindow::showEvent(event);
}

void SAnimImg::ScheduleAutorun() {
    autorunPending_ = true;
    // Seconds are converted to milliseconds in 64 bits, so a large autorun value does not overflow
    // int. For example, 3 gives 3000, which is 300 timeline calls.
    autorunPeriod_ = static_cast<int64_t>(autorun_) * 1000;
}

void SAnimImg::enterEvent(QEnterEvent* event) {
    // The count can drop to 0 or below only after a leave, which is what Step checks before
    // playing ani_out.
    ++hoverCount_;
    phase_ = Phase_In;
    frame_ = 0;
    frameClock_ = 0;
    // Hovering resets the autorun wait but leaves any scheduled play pending.
    autorunClock_ = 0;
    update();
    SWindow::enterEvent(event);
}

void SAnimImg::leaveEvent(QEvent* event) {
    --hoverCount_;
    SWindow::leaveEvent(event);
}

void SAnimImg::OnNextFrame() {
    if (phase_ > Phase_Rest) {
        frameClock_ += kTimelineStep;
        // With interval 50, Step runs on every fifth call; an interval of 0 or less steps on every
        // call.
        if (frameClock_ >= interval_) {
            Step();
            frameClock_ = 0;
        }
    }
    if (autorunPending_) {
        autorunClock_ += kTimelineStep;
        // An autorun of 0 gives a period of 0, so the next play starts on the next call.
        if (autorunClock_ >= autorunPeriod_) {
            autorunClock_ = 0;
            frame_ = 0;
            autorunPending_ = false;
            phase_ = Phase_In;
        }
    }
}

void SAnimImg::Step() {
    if (phase_ == Phase_In) {
        if (!aniIn_) return;
        if (++frame_ >= aniIn_->GetStates()) {
            if (!AutorunOn()) {
                // Holds the last frame, since the increment went one past it.
                frame_ = aniIn_->GetStates() - 1;
                // The last frame stays until the mouse has gone.
                if (hoverCount_ <= 0 && aniOut_) {
                    phase_ = Phase_Out;
                    frame_ = 0;
                    frameClock_ = 0;
                }
            } else {
                // At rest OnPaint draws state 0 of ani_in whatever frame_ holds.
                if (autorun_ == 0) frame_ = 0;
                phase_ = Phase_Rest;
                ScheduleAutorun();
            }
        }
        update();
    } else if (phase_ == Phase_Out) {
        if (!aniOut_) return;
        // Ends the phase once the last leaving frame has been reached, without moving past it.
        if (frame_ >= aniOut_->GetStates() - 1) {
            // The last leaving frame stays on screen until the next repaint.
            phase_ = Phase_Rest;
            return;
        }
        ++frame_;
        update();
    }
}

void SAnimImg::OnPaint(QPainter& painter) {
    const QRect client = GetClientRect();
    if (phase_ == Phase_In && aniIn_)
        aniIn_->DrawByIndex(painter, client, frame_);
    else if (phase_ == Phase_Out && aniOut_)
        aniOut_->DrawByIndex(painter, client, frame_);
    else if (aniIn_)
        aniIn_->DrawByIndex(painter, client, 0);
}
