// STabCtrl2 ("tabctrl2"): the tab control with a picture behind its row of
// heads and a short frame animation on a head's icon while the mouse enters
// and leaves that head. Its pages are STabPage2 ("page2"), which carry the
// two animations; a layout's "page" children are not pages of it:
//   <tabctrl2 tabHeight="40" tabWidth="150" tabSkin="skin_mode_tab"
//             iconSkin="skin_mode_icons" tabHeadBgSkin="skin_tab_head_bg"
//             tabInterSkin="skin_tab_sep" tabInterSize="2" icon-x="12" icon-y="8">
//     <page2 title="Macro" iconIndex="0" ani_in="ani_mode_macro_in"
//            ani_out="ani_mode_macro_out">...</page2>
//   </tabctrl2>
// Register both classes with the object factory. The animation runs on the
// host window's frame timeline: entering a head shows frame 0 of the page's
// ani_in, then one frame every 50 ms up to its last, which stays while the
// mouse is on the head; leaving plays ani_out the same way and ends on the
// static icon. The inter-head skin is drawn only in gaps away from the
// current head, which instead grows by tabInterSize on both sides.
#pragma once

#include "controls/HostTimelineLink.h"
#include "ui/SHostWnd.h"
#include "ui/STabCtrl.h"

namespace SOUI {
class ISkinObj;
}

class STabPage2 : public SOUI::STabPage {
    SOUI_CLASS_NAME(STabPage2, SOUI::STabPage, "page2")

public:
    enum Phase { Phase_Idle = 0, Phase_In = 1, Phase_Out = 2 };

    STabPage2() = default;
    int GetPhase() const { return phase_; }
    int GetFrame() const { return frame_; }
    SOUI::ISkinObj* GetAniInSkin() const { return aniIn_; }
    SOUI::ISkinObj* GetAniOutSkin() const { return aniOut_; }

    // Starts phase at frame 0, the next frame interval milliseconds away.
    void StartPhase(Phase phase, int interval);
    // Counts elapsed milliseconds; gives true when the frame moved on (or
    // the animation ended), so that the head needs drawing.
    bool OnFrameElapsed(int elapsed, int interval);
    // The skin whose state GetFrame() the head's icon shows now; null while
    // it shows the control's static icon.
    SOUI::ISkinObj* CurrentAnimation() const;

protected:
    // ani_in, ani_out.
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;

private:
    int phase_ = Phase_Idle;
    int frame_ = 0;
    int countdown_ = 0;
    SOUI::ISkinObj* aniIn_ = nullptr;
    SOUI::ISkinObj* aniOut_ = nullptr;
};

class STabCtrl2 : public SOUI::STabCtrl, public SOUI::ITimelineHandler {
    SOUI_CLASS_NAME(STabCtrl2, SOUI::STabCtrl, "tabctrl2")

public:
    // Milliseconds between two frames of a head animation, and between two
    // calls of the host's timeline.
    static constexpr int kFrameInterval = 50;
    static constexpr int kTimelineStep = 10;

    STabCtrl2();

    SOUI::ISkinObj* GetHeadBgSkin() const { return headBgSkin_; }
    // The page at index as a STabPage2; null for none.
    STabPage2* GetPage2(int index) const;

    void OnCreated() override;
    void OnNextFrame() override;

protected:
    QString GetPageTag() const override { return STabPage2::GetClassName(); }
    // tabHeadBgSkin.
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    // The head background, then separators and heads.
    void DrawHeads(QPainter& painter) override;
    // The page's animation frame while it plays, else the static icon.
    void DrawItemIcon(QPainter& painter, const QRect& iconRect, int index, int state) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnHeadCrossed(int index, STabPage2::Phase phase);

    SOUI::ISkinObj* headBgSkin_ = nullptr;
    HostTimelineLink timeline_{this};
};
