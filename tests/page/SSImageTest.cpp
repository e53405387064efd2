// The colour pad: the colour of the clicked pixel of its skin, read at the
// skin's own size, and 0 outside the picture.
#include "../ui/UiTestInput.h"

#include "page/SSImage.h"
#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/SSkin.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace SOUI;

// Records each call the pad makes: flags, point and the colour read through the pointer.
struct PadOwner {
    std::vector<std::tuple<uintptr_t, QPoint, uint32_t>> picks;
    void OnPick(uintptr_t flags, int x, int y, uint32_t* colour) { picks.emplace_back(flags, QPoint(x, y), *colour); }
};

TEST(ColourPad, HandsTheClickedPixelOfItsPictureAndZeroOutsideIt) {
    SApplication& app = *SApplication::getSingletonPtr();
    // Registered so the XML below can create the pad.
    app.RegisterWindowClass<SSImage>();
    // A 4 x 2 picture: one pixel of a known colour, one transparent.
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(QColor(0x10, 0x20, 0x30));
    picture.setPixel(1, 0, qRgba(0x33, 0x66, 0x99, 0xFF));
    picture.setPixel(3, 1, qRgba(0, 0, 0, 0));
    // A single-state image list made from the picture.
    auto skin = std::make_unique<SSkinImgList>(picture, 1, false);
    skin->SetName(QStringLiteral("pad_test"));
    app.Skins().AddSkin(std::move(skin));

    SHostWnd host;
    // pos puts the control at 5,6 with size 8 by 4, twice the picture's width and height.
    ASSERT_TRUE(host.CreateFromXml(R"(<SOUI width="100" height="60"><root>
        <stimage name="pad" pos="5,6,@8,@4" skin="pad_test"/></root></SOUI>)"));
    host.show();
    auto* pad = host.FindChildByName2<SSImage>(QStringLiteral("pad"));
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->IsClass(QStringLiteral("window")));
    PadOwner owner;
    pad->SetFuncProxy(std::make_unique<SSImage::FuncProxy<PadOwner>>(&owner, &PadOwner::OnPick));

    // Pad coordinates: the opaque pixel, the transparent one and a point past the picture's width.
    for (QPoint at : {QPoint(1, 0), QPoint(3, 1), QPoint(6, 1)}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, pad->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::ShiftModifier);
        QCoreApplication::sendEvent(pad, &press);
        // The press carries Shift; the flags 0x05 below are what the owner receives for it.
        EXPECT_TRUE(press.isAccepted()) << "the press is consumed";
        uitest::SendMouse(pad, QEvent::MouseButtonRelease, at);
    }
    // Each point handed on is the click moved by the control's offset 5,6, so (1,0) becomes (6,6);
    // the transparent pixel and a point outside the 4 by 2 picture both give 0.
    const std::vector<std::tuple<uintptr_t, QPoint, uint32_t>> picks = {
        {0x05, QPoint(6, 6), 0xFF336699u},
        {0x05, QPoint(8, 7), 0u},
        {0x05, QPoint(11, 7), 0u},  // inside the stretched control, outside the picture's own size
    };
    EXPECT_EQ(owner.picks, picks);

    // Row 3 lies past the picture's two rows, so the fill colour there shows the picture stretched
    // to the control's height.
    EXPECT_EQ(pad->grab().toImage().pixel(0, 3), 0xFF102030u) << "state 0 stretched over the control";
}

}  // namespace
