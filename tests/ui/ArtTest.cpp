// The pictures of the resource folder against the data they must agree
// with: every skin's image loads, the keyboard picture and the key-map
// coordinates describe the same keys in keylume's key order, and the colour
// pad gives the colours it was drawn with.
#include "ArtCatalog.h"
#include "ColorPad.h"
#include "KeyboardLayout.h"
#include "Pictures.h"

#include "cli/KeyPositions.h"
#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QImage>
#include <QRect>

#include <cstdio>
#include <set>

namespace {

using namespace SOUI;

// KEYLUME_SOURCE_DIR is a macro, so the path is fixed at build time.
const QString kFolder = QStringLiteral(KEYLUME_SOURCE_DIR "/uires");

// The -1 defaults mirror as_int(-1), so an absent attribute reads as -1 rather than 0.
struct Key {
    int id = -1, value = -1, index = -1;
    std::wstring name;
    QRect rect;
};

// Reads a coordinates file the way the key map does: rect is "x,y,w,h"
// with spaces ignored.
std::vector<Key> ReadKeys(const char* file) {
    pugi::xml_document document;
    const std::string path = (kFolder + '/' + QString::fromLatin1(file)).toStdString();
    // A file that fails to load yields no keys. The tests therefore assert a size before they
    // index.
    if (!document.load_file(path.c_str())) return {};
    std::vector<Key> keys;
    // Keys come back in file order, and the tests treat that order as the key position.
    for (const pugi::xml_node& node : document.document_element().children()) {
        Key key;
        key.id = node.attribute("id").as_int(-1);
        key.value = node.attribute("value").as_int(-1);
        key.index = node.attribute("index").as_int(-1);
        key.name = QString::fromUtf8(node.attribute("name").value()).toStdWString();
        std::string rect = node.attribute("rect").value();
        // Spaces are dropped so that "10, 20, 30, 40" parses like "10,20,30,40". If a field fails
        // to parse, sscanf stops and the rest stay 0, which gives an empty rect that the
        // coordinate test rejects.
        std::erase(rect, ' ');
        int x = 0, y = 0, w = 0, h = 0;
        std::sscanf(rect.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h);
        key.rect = QRect(x, y, w, h);
        keys.push_back(key);
    }
    return keys;
}

// Resources and skins are loaded once for the whole suite. The parsed skin table is kept so that
// one test can walk its entries.
class ArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        ASSERT_TRUE(app.InitResources(kFolder));
        ASSERT_TRUE(skinTable.load_file((kFolder + QStringLiteral("/values/skin.xml")).toStdString().c_str()));
        app.Skins().LoadSkins(skinTable.document_element());
    }
    // Throws instead of returning null, so a missing skin fails the test with its name rather than
    // being dereferenced.
    static ISkinObj& Skin(const char* name) {
        ISkinObj* skin = SApplication::getSingletonPtr()->GetSkin(QString::fromLatin1(name));
        if (!skin) throw std::runtime_error(std::string("no skin ") + name);
        return *skin;
    }
    static inline pugi::xml_document skinTable;
};

TEST_F(ArtTest, EverySkinLoadsItsImageWithWholeStatesAndFittingMargins) {
    const SApplication& app = *SApplication::getSingletonPtr();
    int entries = 0;
    for (const pugi::xml_node& node : skinTable.document_element().children()) {
        ++entries;
        const QString name = QString::fromUtf8(node.attribute("name").value());
        SCOPED_TRACE(name.toStdString());
        const QImage image = app.LoadImage(QString::fromUtf8(node.attribute("src").value()));
        ASSERT_FALSE(image.isNull());
        // A missing states attribute means one state.
        const int states = node.attribute("states").as_int(1);
        // Strips must be horizontal, so the image width has to split evenly into frames. For
        // example, a 400-pixel strip with 4 states gives 100-pixel frames.
        ASSERT_FALSE(node.attribute("vertical").as_bool());
        EXPECT_EQ(image.width() % states, 0);
        ASSERT_NE(app.GetSkin(name), nullptr);
        // For frame skins, left plus right margins must leave at least one column of a single
        // frame. Top plus bottom may fill the whole height.
        if (std::string(node.name()) == "imgframe") {
            int l = 0, t = 0, r = 0, b = 0;
            ASSERT_EQ(std::sscanf(node.attribute("margin").value(), "%d,%d,%d,%d", &l, &t, &r, &b), 4);
            EXPECT_LT(l + r, image.width() / states);
            EXPECT_LE(t + b, image.height());
        }
    }
    // The lower bound catches a skin table that loaded only a few entries.
    EXPECT_GT(entries, 70);
}

TEST_F(ArtTest, KeyboardPictureHasFourStatesOfItsSize) {
    EXPECT_EQ(SApplication::getSingletonPtr()->LoadImage(QStringLiteral("ICON:ICON_LOGO")).size(), QSize(64, 64));
    const ISkinObj& keyboard = Skin("skin_keyboard");
    // The keyboard skin must match the generator's constants for state count and frame size.
    EXPECT_EQ(keyboard.GetStates(), artgen::kKeyboardStates);
    EXPECT_EQ(keyboard.GetSkinSize(), QSize(artgen::kKeyboardWidth, artgen::kKeyboardHeight));
}

TEST_F(ArtTest, CoordinatesNameEveryKeyPositionInOrderWithinThePicture) {
    const std::vector<Key> keys = ReadKeys("keymap_macro.xml");
    // Exactly 109 positions are expected.
    ASSERT_EQ(keys.size(), 109u);
    const QRect picture(0, 0, artgen::kKeyboardWidth, artgen::kKeyboardHeight);
    std::set<int> ids;
    for (size_t position = 0; position < keys.size(); ++position) {
        const Key& key = keys[position];
        SCOPED_TRACE(position);
        EXPECT_NE(key.id, 0);
        // Ids must be non-zero and unique, and the index attribute must equal the file position.
        EXPECT_TRUE(ids.insert(key.id).second);
        EXPECT_EQ(key.index, static_cast<int>(position));
        const std::wstring expected = KeyPositionName(static_cast<uint32_t>(position));
        if (expected.empty()) {
            // Unnamed positions still get a name of their own for the tooltip.
            EXPECT_FALSE(key.name.empty());
            // A tooltip-only name must not resolve to any named position.
            EXPECT_FALSE(FindKeyPosition(key.name));
        } else {
            EXPECT_EQ(key.name, expected);
        }
        EXPECT_FALSE(key.rect.isEmpty());
        // Rects must be non-empty and inside the picture. Each rect is then compared against every
        // earlier one, which is 109 × 108 / 2 pair checks in all.
        EXPECT_TRUE(picture.contains(key.rect));
        for (size_t other = 0; other < position; ++other)
            EXPECT_FALSE(key.rect.intersects(keys[other].rect)) << "overlaps position " << other;
    }
}

TEST_F(ArtTest, LightingMapHoldsTheLitKeysOfTheAssignmentMap) {
    const std::vector<Key> all = ReadKeys("keymap_macro.xml");
    const std::vector<Key> lit = ReadKeys("keymap_led.xml");
    // The lighting map must be the first 108 entries of the assignment map, matching field by
    // field, so the one extra assignment key can only sit at the end.
    ASSERT_EQ(lit.size(), 108u);
    ASSERT_GE(all.size(), lit.size());
    for (size_t position = 0; position < lit.size(); ++position) {
        EXPECT_EQ(lit[position].id, all[position].id);
        EXPECT_EQ(lit[position].name, all[position].name);
        EXPECT_EQ(lit[position].value, all[position].value);
        EXPECT_EQ(lit[position].rect, all[position].rect);
    }
}

// The hover and checked states change each key's cap, where the key map
// copies them, and leave the plate between keys alone.
TEST_F(ArtTest, KeyRectsCoverTheCapsOfThePicture) {
    const ISkinObj& keyboard = Skin("skin_keyboard");
    const QImage normal = keyboard.RenderState(0), hover = keyboard.RenderState(1), checked = keyboard.RenderState(2);
    const std::vector<Key> keys = ReadKeys("keymap_macro.xml");
    ASSERT_FALSE(keys.empty());
    for (const Key& key : keys) {
        // The sample point is offset by (5, 4) from the rect's top-left, which puts it past the
        // cap's edge onto its face.
        const QPoint face = key.rect.topLeft() + QPoint(5, 4);
        EXPECT_NE(normal.pixel(face), hover.pixel(face)) << key.index;
        EXPECT_NE(normal.pixel(face), checked.pixel(face)) << key.index;
    }
    // The sample point is 2 pixels right of key 1's rect at half its height; it must look the same
    // in all three states.
    const QPoint betweenKeys = keys[1].rect.topRight() + QPoint(2, keys[1].rect.height() / 2);  // right of Esc
    EXPECT_EQ(normal.pixel(betweenKeys), hover.pixel(betweenKeys));
    EXPECT_EQ(normal.pixel(betweenKeys), checked.pixel(betweenKeys));
}

TEST_F(ArtTest, ColorPadPixelsAreTheColoursTheyPick) {
    // As the pad reads it: the skin rendered at its own size.
    const QImage pad = Skin("skin_color_pad").RenderState(0);
    ASSERT_EQ(pad.size(), QSize(artgen::kPadWidth, artgen::kPadHeight));
    struct Case {
        int x, y;
        QRgb colour;
    };
    // Along the top row the hue advances every 36 pixels, the top-right corner is white, and the
    // bottom row is black at both ends.
    const Case cases[] = {
        {0, 0, qRgb(255, 0, 0)},   {36, 0, qRgb(255, 255, 0)}, {72, 0, qRgb(0, 255, 0)},
        {108, 0, qRgb(0, 255, 255)}, {144, 0, qRgb(0, 0, 255)}, {180, 0, qRgb(255, 0, 255)},
        {239, 0, qRgb(255, 255, 255)}, {239, 119, qRgb(0, 0, 0)}, {0, 119, qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(pad.pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    int wrong = 0;
    // Every pixel is then compared with PadColorAt. Each mismatch adds 1, because the bool
    // converts to 0 or 1.
    for (int y = 0; y < pad.height(); ++y)
        for (int x = 0; x < pad.width(); ++x) {
            const artgen::PadColor c = artgen::PadColorAt(x, y);
            wrong += pad.pixel(x, y) != qRgb(c.red, c.green, c.blue);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ArtTest, TabAnimationsStartAndEndOnTheRestingIcon) {
    const ISkinObj& icons = Skin("skin_mode_icons");
    const char* const modes[] = {"macro", "key", "func", "comb"};
    // Each of the four mode pages uses the icon strip frame with the same index as its resting
    // picture.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(modes[page]);
        const ISkinObj& in = Skin(("ani_mode_" + std::string(modes[page]) + "_in").c_str());
        const ISkinObj& out = Skin(("ani_mode_" + std::string(modes[page]) + "_out").c_str());
        // Both animations have 5 frames. The in animation starts on the resting icon, the out
        // animation ends on it, and the in animation's last frame must differ from it.
        EXPECT_EQ(in.GetStates(), 5);
        EXPECT_EQ(out.GetStates(), 5);
        EXPECT_EQ(in.RenderState(0), icons.RenderState(page));
        EXPECT_EQ(out.RenderState(4), icons.RenderState(page));
        EXPECT_NE(in.RenderState(4), icons.RenderState(page));
    }
}

// The desktop's icon theme picks a picture by its folder's size, so a picture
// of another size, or a size nobody drew, shows blurred or not at all.
TEST(DesktopIconTest, EverySizeIsDrawnAtItsSizeAndTheScalableOneParses) {
    // apps still contains "%1". The inner arg builds a folder name such as "48x48" (both %1 are
    // replaced), and the outer arg puts it into the path.
    const QString apps = QStringLiteral(KEYLUME_SOURCE_DIR "/data/icons/hicolor/%1/apps/") + artgen::kAppId;
    for (const int size : artgen::kDesktopIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(QImage(apps.arg(QStringLiteral("%1x%1").arg(size)) + QStringLiteral(".png")).size(),
                  QSize(size, size));
    }
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_file((apps.arg(QStringLiteral("scalable")) + QStringLiteral(".svg")).toStdString().c_str()));
    EXPECT_STREQ(svg.document_element().name(), "svg");
}

TEST(ArtIndexTest, ImageBlockIsReplacedOrAddedWithoutTouchingOtherSections) {
    const QByteArray block = artgen::IndexBlock({{"main", "a_png", "image/a.png", {}}});
    const QByteArray theirs = "<resource>\n  <layout><file name=\"x\" path=\"layout/x.xml\"/></layout>\n</resource>\n";
    // MergeIndex returns an empty result on failure, so dereferencing it here also asserts that
    // the merge succeeded.
    const QByteArray added = *artgen::MergeIndex(theirs, block);
    EXPECT_TRUE(added.contains("layout/x.xml"));
    EXPECT_TRUE(added.contains("image/a.png"));
    const QByteArray replaced =
        *artgen::MergeIndex(added, artgen::IndexBlock({{"main", "b_png", "image/b.png", {}}}));
    EXPECT_TRUE(replaced.contains("layout/x.xml"));
    EXPECT_TRUE(replaced.contains("image/b.png"));
    EXPECT_FALSE(replaced.contains("image/a.png"));
    // An empty index gets a fresh resource element. An unterminated tag is refused rather than
    // patched.
    EXPECT_TRUE(artgen::MergeIndex("", block)->contains("<resource>"));
    EXPECT_FALSE(artgen::MergeIndex("<resource", block));
}

}  // namespace
