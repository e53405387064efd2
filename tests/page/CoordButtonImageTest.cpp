// The key map: reading coordinates files, and the control in a shown host
// driven by mouse events through the host's message filter: hover and
// tooltips, click types, selection and deselection by rubber band, what the
// listener is told, and painting.
#include "../ui/HostTestSupport.h"

#include "page/CoordButtonImage.h"
#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/SSkin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <tuple>

namespace {

using namespace SOUI;
using uitest::Click;
using uitest::Drag;
using uitest::SendMouse;

// A folder inside the program folder, where coordinates files are looked up.
class CoordsFolder {
public:
    // Checks how key rectangles are read from coordinates files, and how the key map control
    // behaves inside a shown host. CoordsFolder writes files into a temporary folder inside the
    // program folder and gives back their names relative to it. The fixture stores such a name as
    // a string resource, which the layout's coords attribute refers to. Each KeyMapTest builds the
    // host with a chosen click type and selection mode and attaches a Recorder through
    // ListenerProxy. It then drives the control with synthetic mouse events and checks key flags,
    // recorded clicks and selections, tooltips and grabbed pixels.
    CoordsFolder() : folder_(QDir(SApplication::getSingletonPtr()->GetAppDir()).filePath("keymap-XXXXXX")) {}

    // Writes a file; gives its name relative to the program folder.
    QString Write(const QString& name, const QByteArray& content) {
        QFile out(folder_.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        // The name is made relative because the control looks coordinates up in the program
        // folder; for example, a file at <appdir>/keymap-ab12cd/keys.xml is given back as
        // keymap-ab12cd/keys.xml.
        return QDir(SApplication::getSingletonPtr()->GetAppDir()).relativeFilePath(out.fileName());
    }
    QString Path(const QString& name) const { return folder_.filePath(name); }

private:
    // QTemporaryDir removes the folder and everything in it when the CoordsFolder is destroyed, so
    // each test leaves the program folder as it found it.
    QTemporaryDir folder_;
};

// R takes edges (left, top, right, bottom), while the file gives x, y, width and height; the
// reader adds them, so "10,20,30,40" must equal R(10, 20, 40, 60).
CoordButtonInfo::Rect R(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// Attribute names match in any case, and every child of the root counts as a key in document
// order, including loose text.
TEST(CoordinatesFile, ReadsEveryChildInOrderWithNamesInAnyCase) {
    CoordsFolder folder;
    folder.Write("keys.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Positions>
  <key ID="7" Name="Esc" VALUE="41" Index="-3" bground="4278190335" FGROUND="16711680" rect=" 10 , 20 , 30 , 40 "/>
  <anything id="8" rect="1,2"/>
  loose text
  <key id="2147483648" rect="5,6,x,4" fground="-5" bground="99999999999" value="0x10"/>
</Positions>)");
    const std::vector<CoordButtonInfo> keys = ReadCoordButtons(folder.Path("keys.xml"));
    ASSERT_EQ(keys.size(), 4u);

    // seq is the child's position among all children, so the first key has seq 0.
    EXPECT_EQ(std::make_tuple(keys[0].id, keys[0].value, keys[0].seq, keys[0].index), std::make_tuple(7, 41, 0, -3));
    EXPECT_EQ(keys[0].name, L"Esc");
    EXPECT_EQ(keys[0].rect, R(10, 20, 40, 60)) << "spaces are removed; right = x + w, bottom = y + h";
    // 4278190335 in decimal is 0xFF0000FF, and FGROUND's 16711680 is 0x00FF0000; colours are read
    // as unsigned decimal.
    EXPECT_EQ(keys[0].bground, 0xFF0000FFu);
    EXPECT_EQ(keys[0].fground, 0x00FF0000u);

    EXPECT_EQ(keys[1].id, 8) << "the element's own name is not checked";
    // "1,2" gives x 1 and y 2 with width and height 0, so right equals left and bottom equals top.
    EXPECT_EQ(keys[1].rect, R(1, 2, 1, 2)) << "missing numbers count as 0";

    // A default key whose seq is set to 2 must compare equal to the key read from the loose text.
    CoordButtonInfo defaults;
    defaults.seq = 2;
    EXPECT_EQ(keys[2], defaults) << "a text child is a key with all defaults";
    EXPECT_EQ(keys[2].seq, 2);
    EXPECT_EQ(keys[2].index, -1);

    EXPECT_EQ(keys[3].seq, 3);
    // 2147483648 is one above the largest int, so it is held at 2147483647 rather than wrapping.
    EXPECT_EQ(keys[3].id, 2147483647) << "numbers saturate";
    // "0x10" reads as 0 because decimal reading stops at the x.
    EXPECT_EQ(keys[3].value, 0) << "decimal only";
    // In "5,6,x,4" the width fails to read, so the height after it is not read either and both
    // stay 0.
    EXPECT_EQ(keys[3].rect, R(5, 6, 5, 6)) << "reading stops at the first number that does not read";
    EXPECT_EQ(keys[3].fground, 0u) << "a negative colour is none";
    // 99999999999 does not fit in 32 bits and is held at 0xFFFFFFFF.
    EXPECT_EQ(keys[3].bground, 0xFFFFFFFFu);
}

// A truncated document, a root with another name, an empty file and a file that does not exist all
// give an empty list rather than a partial one.
TEST(CoordinatesFile, MissingOrMalformedGivesNoKeys) {
    CoordsFolder folder;
    folder.Write("broken.xml", "<positions><key id=\"1\" rect=\"1,1,5,5\"/><key");
    folder.Write("other.xml", "<keys><key id=\"1\" rect=\"1,1,5,5\"/></keys>");
    folder.Write("empty.xml", "");
    for (const char* name : {"absent.xml", "broken.xml", "other.xml", "empty.xml"})
        EXPECT_TRUE(ReadCoordButtons(folder.Path(name)).empty()) << name;
}

// The expected counts are pinned for each shipped map; every key must be a non-empty rectangle
// inside a 760 by 260 picture.
TEST(CoordinatesFile, TheShippedKeyMapsReadWithEveryKeyOnThePicture) {
    for (const auto& [name, count] : {std::pair("keymap_macro.xml", 109u), std::pair("keymap_led.xml", 108u)}) {
        const std::vector<CoordButtonInfo> keys = ReadCoordButtons(QStringLiteral(KEYLUME_SOURCE_DIR "/uires/") + name);
        EXPECT_EQ(keys.size(), count) << name;
        for (const CoordButtonInfo& key : keys) {
            EXPECT_TRUE(key.rect.left >= 0 && key.rect.top >= 0 && key.rect.left < key.rect.right &&
                        key.rect.top < key.rect.bottom && key.rect.right <= 760 && key.rect.bottom <= 260)
                << name << " key " << key.seq;
        }
    }
}

// Skin states of the test picture; the hover and checked parts combine with
// state 0 by OR into colours that no blend of the two would give.
constexpr QRgb kState0 = 0xFF102040;
// OR with kState0 gives 0xFF112244 for hover and 0xFF90A0C0 for checked, neither of which a mix of
// the two colours would produce.
constexpr QRgb kState1 = 0xFF010204;
constexpr QRgb kState2 = 0xFF808080;
// kState3 is the frame the disabled map shows everywhere.
constexpr QRgb kState3 = 0xFF555555;
// One state frame is the size of the map; the layout's "@200,@100" gives the control the same
// size, so pixels map one to one.
constexpr QSize kMapSize(200, 100);

// Lays the four state frames side by side in one strip and registers it under keymap_test, the
// skin name the layout uses.
void AddKeymapSkin() {
    const QRgb states[] = {kState0, kState1, kState2, kState3};
    QImage strip(kMapSize.width() * 4, kMapSize.height(), QImage::Format_ARGB32);
    for (int state = 0; state < 4; ++state) {
        for (int x = 0; x < kMapSize.width(); ++x)
            for (int y = 0; y < kMapSize.height(); ++y) strip.setPixel(state * kMapSize.width() + x, y, states[state]);
    }
    auto skin = std::make_unique<SSkinImgList>(strip, 4, false);
    skin->SetName(QStringLiteral("keymap_test"));
    SApplication::getSingletonPtr()->Skins().AddSkin(std::move(skin));
}

// Keys in control coordinates: A (10,10)-(30,30), B (40,10)-(60,30),
// C (70,10)-(90,30), D (100,10)-(120,30) with B's id, E (10,50)-(30,70)
// with a green background, F coloured and reaching to the least integer,
// which painting must survive.
constexpr const char* kKeys = R"(<positions>
  <key id="1" name="A" rect="10,10,20,20"/>
  <key id="2" name="B" rect="40,10,20,20"/>
  <key id="3" name="C" rect="70,10,20,20"/>
  <key id="2" name="D" rect="100,10,20,20"/>
  <key id="5" name="E" rect="10,50,20,20" bground="4278255360"/>
  <key id="6" name="F" rect="-5,-5,-2147483648,-2147483648" fground="4278190335"/>
</positions>)";
// The enum values are the keys' positions, and so their seqs, in kKeys order; D is 3 even though
// its id is 2.
enum Key { A, B, C, D, E, F };

// What a listener was told.
struct Recorder {
    std::vector<std::vector<int>> selections;  // the seqs of each publication
    std::vector<std::tuple<int, int, bool, QPoint>> clicks;  // id, seq, released, point
    bool consumePresses = false;

    void OnSelection(std::vector<CoordButtonInfo> keys) {
        std::vector<int> seqs;
        for (const CoordButtonInfo& key : keys) seqs.push_back(key.seq);
        selections.push_back(seqs);
    }
    // Returning true for a press is how the test makes the control skip checking the key; releases
    // are never consumed.
    bool OnClick(int id, int seq, const CoordButtonInfo& key, bool released, int x, int y) {
        EXPECT_EQ(key.seq, seq);
        clicks.emplace_back(id, seq, released, QPoint(x, y));
        return !released && consumePresses;
    }
};

class KeyMapTest : public ::testing::Test {
protected:
    // The order matters: the classes, the skin and the uidef with coords_test must all be in place
    // before Build parses a layout that names them.
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        app.RegisterWindowClass<SWindow>();
        app.RegisterWindowClass<CoordButtonImage>();
        AddKeymapSkin();
        const QString coords = folder_.Write("keys.xml", kKeys);
        // Resources are keyed by type and name; the string resource holds the relative path of the
        // coordinates file.
        resources_ = std::make_unique<hosttest::TempResources>(std::map<std::pair<QString, QString>, QByteArray>{
            {{"uidef", "xml_init"}, R"(<uidef><string src="values:string"/></uidef>)"},
            {{"values", "string"}, "<string><text name=\"coords_test\" value=\"" + coords.toUtf8() + "\"/></string>"},
        });
        app.LoadUiDefinitions(QStringLiteral("uidef:xml_init"));
    }

    // A shown host with the map at (20, 10).
    CoordButtonImage* Build(int type, bool select) {
        // pos "20,10,@200,@100" places the map at (20, 10) in the 300 by 200 host.
        const QByteArray layout = QStringLiteral(R"(<SOUI width="300" height="200"><root>
              <cbimg name="map" pos="20,10,@200,@100" skin="keymap_test" coords="@string/coords_test"
                     type="%1" select="%2" tip="Pick a key"/></root></SOUI>)")
                                      .arg(type)
                                      .arg(select ? "True" : "FALSE")
                                      .toUtf8();
        EXPECT_TRUE(host_.CreateFromXml(layout));
        host_.show();
        auto* map = host_.FindChildByName2<CoordButtonImage>(QStringLiteral("map"));
        // The listener is attached only when the map was found; every test asserts that it was not
        // null before going on.
        if (map)
            map->SetListener(std::make_unique<ListenerProxy<Recorder>>(&recorder_, &Recorder::OnSelection,
                                                                        &Recorder::OnClick));
        return map;
    }

    // Mouse actions on the map, at points in its own coordinates.
    static void Press(CoordButtonImage* map, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        SendMouse(map, QEvent::MouseButtonPress, at, button);
    }
    static void Release(CoordButtonImage* map, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        SendMouse(map, QEvent::MouseButtonRelease, at, button);
    }
    static void Move(CoordButtonImage* map, QPoint to, Qt::MouseButtons held = Qt::NoButton) {
        SendMouse(map, QEvent::MouseMove, to, Qt::NoButton, held);
    }
    void LeaveHost() { uitest::SendLeave(&host_); }

    // Reads one bool member, through a member pointer, for every key in position order, so the
    // vectors below list A to F.
    static std::vector<bool> Flags(const CoordButtonImage* map, bool CoordButtonInfo::*flag) {
        std::vector<bool> flags;
        for (int position = 0; position < map->GetKeyCount(); ++position) flags.push_back(map->GetKey(position)->*flag);
        return flags;
    }
    static QRgb Pixel(CoordButtonImage* map, QPoint at) { return map->grab().toImage().pixel(at); }

    // Members are destroyed in reverse order, so the host goes before the resources and the
    // coordinates folder it was built from.
    CoordsFolder folder_;
    std::unique_ptr<hosttest::TempResources> resources_;
    Recorder recorder_;
    SHostWnd host_;
};

// The gap at (35, 40) is between A and B horizontally and below both, so it lies inside no key.
constexpr QPoint kInA(15, 15), kInB(45, 15), kInC(75, 25), kInD(105, 15), kGap(35, 40);

TEST_F(KeyMapTest, ReadsItsCoordinatesFileFromTheProgramFolder) {
    CoordButtonImage* map = Build(0, false);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsClass(QStringLiteral("window")));
    EXPECT_EQ(map->GetKeyCount(), 6);
    EXPECT_EQ(map->GetKey(B)->rect, R(40, 10, 60, 30));
    // For F, -5 plus the least integer saturates at the least integer instead of wrapping to a
    // large positive edge.
    EXPECT_EQ(map->GetKey(F)->rect, R(-5, -5, INT32_MIN, INT32_MIN));
    EXPECT_EQ(map->GetKey(6), nullptr);
    // Position 7 is beyond the six keys, so the set does nothing and the get gives 0.
    map->SetKeyForeground(7, 1);
    EXPECT_EQ(map->GetKeyForeground(7), 0u) << "positions out of range are ignored";
}

TEST_F(KeyMapTest, ClickTypeOneLeavesExactlyThePressedKeyChecked) {
    CoordButtonImage* map = Build(1, false);
    ASSERT_NE(map, nullptr);
    Click(map, kInA);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({1, 0, 0, 0, 0, 0}));
    Click(map, kInB);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({0, 1, 0, 0, 0, 0}));
    Click(map, kInB);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({0, 0, 0, 0, 0, 0}))
        << "pressed again: unchecked";

    // Each click reports a press and then a release, each with the key's id and seq and the point
    // in control coordinates.
    const std::vector<std::tuple<int, int, bool, QPoint>> clicks = {
        {1, 0, false, kInA}, {1, 0, true, kInA}, {2, 1, false, kInB},
        {2, 1, true, kInB},  {2, 1, false, kInB}, {2, 1, true, kInB},
    };
    EXPECT_EQ(recorder_.clicks, clicks) << "ids, seqs and points relative to the control";

    recorder_.clicks.clear();
    // A click on the gap reports nothing; a press on A released over C reports only the press.
    Click(map, kGap);
    Press(map, kInA);
    Release(map, kInC);
    EXPECT_EQ(recorder_.clicks, (std::vector<std::tuple<int, int, bool, QPoint>>{{1, 0, false, kInA}}))
        << "no key under a click; no release click away from the pressed key";

    recorder_.consumePresses = true;
    Click(map, kInC);
    EXPECT_FALSE(map->IsKeyChecked(C)) << "a consumed press checks nothing";
}

TEST_F(KeyMapTest, ClickTypeTwoTogglesTheFirstKeyWithTheId) {
    CoordButtonImage* map = Build(2, false);
    ASSERT_NE(map, nullptr);
    // D shares id 2 with B, and type 2 toggles the first key with that id, so clicking D checks B.
    Click(map, kInD);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({0, 1, 0, 0, 0, 0}));
    Click(map, kInA);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({1, 1, 0, 0, 0, 0}));
    Click(map, kInD);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::checked), std::vector<bool>({1, 0, 0, 0, 0, 0}));

    // With no listener there is nothing to report the press to, and the key stays unchecked.
    map->SetListener(nullptr);
    Click(map, kInC);
    EXPECT_FALSE(map->IsKeyChecked(C)) << "without a listener nothing is checked";
}

TEST_F(KeyMapTest, HoverFollowsTheMouseWithTheKeyNameAsTip) {
    CoordButtonImage* map = Build(0, false);
    ASSERT_NE(map, nullptr);
    Move(map, kInA);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::hover), std::vector<bool>({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(map->toolTip(), QStringLiteral("A"));
    Move(map, kInB);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::hover), std::vector<bool>({0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(map->toolTip(), QStringLiteral("B"));
    Move(map, kGap);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::hover), std::vector<bool>({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(map->toolTip(), QStringLiteral("Pick a key")) << "between keys the layout's own tip";

    // Under a translation that has words for both, the layout's tip is
    // translated and the key's name is not.
    pugi::xml_document language;
    // The translation has entries for both the key name B and the layout tip, so the test can tell
    // which of the two gets translated.
    ASSERT_TRUE(language.load_string("<language><context><message><source>B</source><translation>Blue</translation>"
                                     "</message><message><source>Pick a key</source><translation>Choose</translation>"
                                     "</message></context></language>"));
    SApplication::getSingletonPtr()->InstallTranslation(language.document_element());
    Move(map, kInB);
    EXPECT_EQ(map->toolTip(), QStringLiteral("B"));
    Move(map, kGap);
    EXPECT_EQ(map->toolTip(), QStringLiteral("Choose"));
    SApplication::getSingletonPtr()->RemoveTranslation();

    Move(map, kInC);
    // Leaving the host clears any hover left over from the last move.
    LeaveHost();
    EXPECT_EQ(Flags(map, &CoordButtonInfo::hover), std::vector<bool>({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(recorder_.selections.empty()) << "nothing is published outside selection mode";

    // After hide, neither the hover flags nor the listener may change.
    map->hide();
    Move(map, kInA);
    Click(map, kInA);
    EXPECT_FALSE(map->GetKey(A)->hover) << "a hidden map ignores the mouse";
    EXPECT_TRUE(recorder_.clicks.empty());
}

TEST_F(KeyMapTest, SelectionByClickAndByDragIsPublishedOnRelease) {
    CoordButtonImage* map = Build(0, true);
    ASSERT_NE(map, nullptr);
    // In selection mode a click toggles the key's selection, and the whole selection is published
    // on release.
    Click(map, kInB);
    EXPECT_EQ(recorder_.selections, (std::vector<std::vector<int>>{{B}}));
    Click(map, kInB);
    EXPECT_EQ(recorder_.selections.back(), std::vector<int>{}) << "an empty selection is published too";

    recorder_.selections.clear();
    // The band from (5, 5) to (95, 35) spans A, B and C but stops short of D, which starts at x
    // 100, and of E below it.
    Press(map, QPoint(5, 5));
    Move(map, QPoint(50, 20), Qt::LeftButton);
    Move(map, QPoint(95, 35), Qt::LeftButton);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::selected), std::vector<bool>({1, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(recorder_.selections.empty()) << "nothing is published while dragging";
    Release(map, QPoint(95, 35));
    EXPECT_EQ(recorder_.selections, (std::vector<std::vector<int>>{{A, B, C}}));

    // The band starts below and to the right of where it ends and must not change the selection.
    Drag(map, QPoint(125, 35), QPoint(95, 5));
    EXPECT_EQ(Flags(map, &CoordButtonInfo::selected), std::vector<bool>({1, 1, 1, 0, 0, 0}))
        << "a band drawn up and to the left catches nothing";
}

TEST_F(KeyMapTest, RightDragDeselectsAndTheListenerLearnsAtTheNextPublication) {
    CoordButtonImage* map = Build(0, true);
    ASSERT_NE(map, nullptr);
    // A left band down to y 35 covers A to D and stays above E, which starts at y 50.
    Drag(map, QPoint(5, 5), QPoint(125, 35));
    ASSERT_EQ(recorder_.selections, (std::vector<std::vector<int>>{{A, B, C, D}}));

    // A right band from (35, 5) to (95, 35) covers B and C but misses A, which ends at x 30, and
    // D.
    Drag(map, QPoint(35, 5), QPoint(95, 35), Qt::RightButton);
    EXPECT_EQ(Flags(map, &CoordButtonInfo::selected), std::vector<bool>({1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(recorder_.selections.size(), 1u);
    // The right drag published nothing by itself; leaving the host sends the changed selection.
    LeaveHost();
    EXPECT_EQ(recorder_.selections.back(), (std::vector<int>{A, D}));

    map->EnableWindow(false);
    LeaveHost();
    EXPECT_EQ(recorder_.selections.size(), 2u) << "a disabled map publishes nothing";
}

TEST_F(KeyMapTest, PressesElsewhereInTheHostStartNoRubberBand) {
    CoordButtonImage* map = Build(0, true);
    ASSERT_NE(map, nullptr);
    // The press lands at host point (5, 5), outside the map at (20, 10), so the later moves with
    // the button held start no band on the map.
    SendMouse(&host_, QEvent::MouseButtonPress, QPoint(5, 5));
    Move(map, QPoint(125, 35), Qt::LeftButton);
    SendMouse(&host_, QEvent::MouseButtonRelease, QPoint(145, 45));
    EXPECT_EQ(Flags(map, &CoordButtonInfo::selected), std::vector<bool>({0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(recorder_.selections.empty());
}

QRgb Or(QRgb a, QRgb b) { return a | b; }

TEST_F(KeyMapTest, PaintsHoverAndCheckedPartsByOrAndForegroundsWithAlpha) {
    CoordButtonImage* map = Build(2, false);
    ASSERT_NE(map, nullptr);
    Click(map, kInB);
    Move(map, kInA);
    // The expected values move kState0 toward full red and zero green and blue by 128 of 255; for
    // example red is 0x10 + 0xEF*128/255 = 0x87, allowing an error of 2.
    map->SetKeyForeground(C, 0x800000FF);
    const QImage picture = map->grab().toImage();
    EXPECT_EQ(picture.pixel(kGap), kState0);
    EXPECT_EQ(picture.pixel(kInA), Or(kState0, kState1)) << "hovered";
    EXPECT_EQ(picture.pixel(kInB), Or(kState0, kState2)) << "checked";
    // E's bground 4278255360 in decimal is 0xFF00FF00.
    EXPECT_EQ(picture.pixel(15, 55), 0xFF00FF00) << "background colour";
    const QColor blended = picture.pixelColor(kInC);
    EXPECT_NEAR(blended.red(), 0x10 + (0xFF - 0x10) * 128 / 255, 2);
    EXPECT_NEAR(blended.green(), 0x20 * 127 / 255, 2);
    EXPECT_NEAR(blended.blue(), 0x40 * 127 / 255, 2);

    map->SetDrawForeground(false);
    EXPECT_EQ(Pixel(map, kInC), kState0);

    // Disabled, the map paints state 3 even over the hovered A and the checked B.
    map->EnableWindow(false);
    const QImage disabled = map->grab().toImage();
    for (QPoint at : {kGap, kInA, kInB}) EXPECT_EQ(disabled.pixel(at), kState3) << "no hover or checked parts";
}

TEST_F(KeyMapTest, SelectedKeysGetAFrameInSelectionModeOnly) {
    CoordButtonImage* map = Build(0, true);
    ASSERT_NE(map, nullptr);
    Click(map, kInA);
    // Counts white pixels in the three rows at A's top edge, x 9 to 28 and y 10 to 12, where a
    // selection frame would be drawn.
    const auto whiteOnTopEdge = [&] {
        const QImage picture = map->grab().toImage();
        int white = 0;
        for (int x = 9; x < 29; ++x)
            for (int y = 10; y < 13; ++y) white += picture.pixel(x, y) == 0xFFFFFFFF;
        return white;
    };
    EXPECT_GT(whiteOnTopEdge(), 5);
    map->SetSelectionMode(false);
    EXPECT_EQ(whiteOnTopEdge(), 0);
}

}  // namespace
