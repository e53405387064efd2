/*
 * Animates the icons of tab heads. Each STabPage2 holds its ani_in and ani_out skins plus a phase,
 * frame and countdown. STabCtrl2 starts the in or out phase when hover events report a head
 * entered or left. On each timeline call, OnNextFrame counts every page down by kTimelineStep and
 * repaints the heads whose frame moved. DrawItemIcon draws the playing animation's frame in place
 * of the ordinary icon. DrawHeads paints the head background, the separators and the heads,
 * widening the current head.
 */
#include "controls/STabCtrl2.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QPainter>

#include <algorithm>

using namespace SOUI;

void STabPage2::StartPhase(Phase phase, int interval) {
    phase_ = phase;
    frame_ = 0;
    // The first frame change comes one full interval after the phase starts.
    countdown_ = interval;
}

// Returns true only when the frame moved, and that tells the caller to repaint the head. For
// example, an interval of 30 with 10 per call advances on every third call.
bool STabPage2::OnFrameElapsed(int elapsed, int interval) {
    if (phase_ == Phase_Idle) return false;
    countdown_ -= elapsed;
    if (countdown_ > 0) return false;
    ++frame_;
    if (phase_ == Phase_In) {
        // The last frame stays while the mouse is on the head.
        if (!aniIn_)
            phase_ = Phase_Idle;
        else
            frame_ = std::min(frame_, std::max(0, aniIn_->GetStates() - 1));
    } else if (!aniOut_ || frame_ >= aniOut_->GetStates() - 1) {
        phase_ = Phase_Idle;
    }
    countdown_ = interval;
    return true;
}

ISkinObj* STabPage2::CurrentAnimation() const {
    if (phase_ == Phase_In) return aniIn_;
    if (phase_ == Phase_Out) return aniOut_;
    // Null means no animation is playing, and DrawItemIcon then falls back to the ordinary icon.
    return nullptr;
}

bool STabPage2::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName == "ani_in")
        aniIn_ = SkinByName(value);
    else if (lowerName == "ani_out")
        aniOut_ = SkinByName(value);
    else
        return STabPage::OnAttribute(lowerName, value, loading);
    return true;
}

STabCtrl2::STabCtrl2() {
    GetEventSet()->SubscribeEvent(EventTabItemHover::EventID, [this](EventArgs* args) {
        // The dynamic_cast skips arguments of another type instead of reading them wrongly.
        if (const auto* hover = dynamic_cast<EventTabItemHover*>(args))
            OnHeadCrossed(hover->iHover, STabPage2::Phase_In);
        return false;
    });
    GetEventSet()->SubscribeEvent(EventTabItemLeave::EventID, [this](EventArgs* args) {
        if (const auto* leave = dynamic_cast<EventTabItemLeave*>(args))
            OnHeadCrossed(leave->iLeave, STabPage2::Phase_Out);
        return false;
    });
}

// Null for items that are not STabPage2; every caller skips those.
STabPage2* STabCtrl2::GetPage2(int index) const { return dynamic_cast<STabPage2*>(GetItem(index)); }

void STabCtrl2::OnCreated() {
    STabCtrl::OnCreated();
    timeline_.Attach(this);
}

void STabCtrl2::showEvent(QShowEvent* event) {
    timeline_.Attach(this);
    STabCtrl::showEvent(event);
}

void STabCtrl2::OnHeadCrossed(int index, STabPage2::Phase phase) {
    STabPage2* page = GetPage2(index);
    if (!page) return;
    // Restarts from frame 0 whatever phase was playing, so a quick leave cuts ani_in short.
    page->StartPhase(phase, kFrameInterval);
    InvalidateItem(index);
}

void STabCtrl2::OnNextFrame() {
    for (int i = 0; i < GetItemCount(); ++i) {
        STabPage2* page = GetPage2(i);
        if (page && page->OnFrameElapsed(kTimelineStep, kFrameInterval)) InvalidateItem(i);
    }
}

bool STabCtrl2::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    if (lowerName != "tabheadbgskin") return STabCtrl::OnAttribute(lowerName, value, loading);
    headBgSkin_ = SkinByName(value);
    // Only the title area is repainted, because the head background draws nowhere else.
    update(GetTitleRect());
    return true;
}

void STabCtrl2::DrawHeads(QPainter& painter) {
    const QRect title = GetTitleRect();
    painter.save();
    // The clip keeps the background and the widened current head inside the title area.
    painter.setClipRect(title);
    if (headBgSkin_) headBgSkin_->DrawByIndex(painter, title, 0);
    ISkinObj* interSkin = GetInterSkin();
    const int interSize = GetTabInterSize();
    // Left alignment stacks the heads vertically, so gaps and widening run along y instead of x.
    const bool stacked = GetTabAlign() == Align::Left;
    const int current = GetCurSel();
    for (int i = 0; i < GetItemCount(); ++i) {
        QRect head = GetItemRect(i);
        // No separator touches the current head: it grows into both gaps.
        if (i > 0 && interSkin && i != current && i - 1 != current) {
            const QRect previous = GetItemRect(i - 1);
            // For side-by-side heads with the previous head's right edge at 99 and interSize 4,
            // the separator covers x 100 to 103.
            const QRect gap = stacked ? QRect(head.left(), previous.bottom() + 1, head.width(), interSize)
                                      : QRect(previous.right() + 1, head.top(), interSize, head.height());
            interSkin->DrawByIndex(painter, gap, 0);
        }
        if (i == current && interSkin)
            head.adjust(stacked ? 0 : -interSize, stacked ? -interSize : 0, stacked ? 0 : interSize,
                        stacked ? interSize : 0);
        DrawItem(painter, head, i, GetItemState(i));
    }
    painter.restore();
}

void STabCtrl2::DrawItemIcon(QPainter& painter, const QRect& iconRect, int index, int state) {
    const STabPage2* page = GetPage2(index);
    ISkinObj* animation = page ? page->CurrentAnimation() : nullptr;
    if (!animation) {
        STabCtrl::DrawItemIcon(painter, iconRect, index, state);
        return;
    }
    // An empty icon rectangle draws nothing at all, rather than falling back to the ordinary icon.
    if (!iconRect.isEmpty()) animation->DrawByIndex(painter, iconRect, page->GetFrame());
}
