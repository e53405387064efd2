/*
 * Draws skins cut from one image into equal state frames, scaled whole or as nine stretched
 * pieces. Skins are kept by name in a pool loaded from skin XML, alongside small painting helpers.
 * LoadSkins reads each element, loads its image through the application and passes the skin to
 * AddSkin, which keeps a replaced skin instead of freeing it. Both skin types start drawing from
 * StateRect, which clamps the state and cuts out its frame.
 */
#include "ui/SSkin.h"

#include "ui/SApp.h"
#include "ui/SWindow.h"

#include <algorithm>

namespace SOUI {

QImage ISkinObj::RenderState(int state, QSize size) const {
    if (size.isEmpty()) size = GetSkinSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawByIndex(painter, QRect(QPoint(0, 0), size), state);
    painter.end();
    // Painted in premultiplied form, then converted so that pixels read back are not premultiplied
    // by alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

SSkinImgList::SSkinImgList(QImage image, int states, bool vertical)
    : image_(std::move(image)), states_(std::max(1, states)), vertical_(vertical) {}

QSize SSkinImgList::GetSkinSize() const {
    // Integer division drops any remainder: a 90-wide image of 4 states gives 22-wide states, and
    // the last 2 columns are never drawn.
    return vertical_ ? QSize(image_.width(), image_.height() / states_) : QSize(image_.width() / states_, image_.height());
}

QRect SSkinImgList::StateRect(int state) const {
    // With 3 horizontal 30-wide states, state 5 draws index 2 at x 60 and state -1 draws index 0.
    const int index = std::clamp(state, 0, states_ - 1);
    const QSize size = GetSkinSize();
    return vertical_ ? QRect(QPoint(0, index * size.height()), size) : QRect(QPoint(index * size.width(), 0), size);
}

void SSkinImgList::DrawByIndex(QPainter& painter, const QRect& rect, int state, int alpha) const {
    if (image_.isNull() || rect.isEmpty()) return;
    painter.save();
    // Alpha 0..255 becomes opacity 0..1; save and restore keep it and the smoothing hint from
    // leaking into the caller's painter.
    painter.setOpacity(alpha / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image_, StateRect(state));
    painter.restore();
}

SSkinImgFrame::SSkinImgFrame(QImage image, int states, bool vertical, QMargins margins)
    : SSkinImgList(std::move(image), states, vertical), margins_(margins) {}

void SSkinImgFrame::DrawByIndex(QPainter& painter, const QRect& rect, int state, int alpha) const {
    if (image_.isNull() || rect.isEmpty()) return;
    const QRect source = StateRect(state);
    const QMargins& m = margins_;
    painter.save();
    painter.setOpacity(alpha / 255.0);
    // Nine pieces: corners keep their size, edges and middle stretch.
    const int sx[4] = {source.left(), source.left() + m.left(), source.right() + 1 - m.right(), source.right() + 1};
    const int sy[4] = {source.top(), source.top() + m.top(), source.bottom() + 1 - m.bottom(), source.bottom() + 1};
    // QRect's right and bottom are inclusive, hence the +1. A 30-wide state with 8-pixel side
    // margins drawn into a 100-wide rect gives source cuts 0,8,22,30 and target cuts 0,8,92,100,
    // so the 14-pixel middle stretches to 84.
    const int tx[4] = {rect.left(), rect.left() + m.left(), rect.right() + 1 - m.right(), rect.right() + 1};
    const int ty[4] = {rect.top(), rect.top() + m.top(), rect.bottom() + 1 - m.bottom(), rect.bottom() + 1};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRect from(QPoint(sx[column], sy[row]), QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect to(QPoint(tx[column], ty[row]), QPoint(tx[column + 1] - 1, ty[row + 1] - 1));
            // A piece with no width or height is skipped, as with a zero margin or a target
            // smaller than its margins.
            if (from.isValid() && to.isValid()) painter.drawImage(to, image_, from);
        }
    }
    painter.restore();
}

ISkinObj* SSkinPool::GetSkin(const QString& name) const {
    const auto found = skins_.find(name);
    return found == skins_.end() ? nullptr : found->second.get();
}

void SSkinPool::AddSkin(std::unique_ptr<ISkinObj> skin) {
    const QString name = skin->GetName();
    // Windows keep pointers to their skins: a skin replaced by a reload
    // stays alive for them.
    std::unique_ptr<ISkinObj>& slot = skins_[name];
    // operator[] makes an empty slot for a new name. A filled slot's old skin moves to retired_,
    // which is never cleared, so it lives as long as the pool.
    if (slot) retired_.push_back(std::move(slot));
    slot = std::move(skin);
}

int SSkinPool::LoadSkins(const pugi::xml_node& skins) {
    const SApplication* app = SApplication::getSingletonPtr();
    int added = 0;
    for (const pugi::xml_node& node : skins.children()) {
        const QString kind = QString::fromUtf8(node.name()).toLower();
        // Element names match in any case; other elements are skipped and not counted.
        if (kind != "imglist" && kind != "imgframe") continue;
        const QString name = QString::fromUtf8(node.attribute("name").value());
        QImage image = app ? app->LoadImage(QString::fromUtf8(node.attribute("src").value())) : QImage();
        // A skin without a name, or whose image does not load (always the case with no
        // application), is skipped and not counted.
        if (name.isEmpty() || image.isNull()) continue;
        const int states = std::max(1, node.attribute("states").as_int(1));
        const bool vertical = node.attribute("vertical").as_bool(false);
        std::unique_ptr<ISkinObj> skin;
        if (kind == "imgframe") {
            std::vector<int> margin{0, 0, 0, 0};
            ParseIntList(QString::fromUtf8(node.attribute("margin").value()), margin);
            skin = std::make_unique<SSkinImgFrame>(std::move(image), states, vertical,
                                                   QMargins(margin[0], margin[1], margin[2], margin[3]));
        } else {
            skin = std::make_unique<SSkinImgList>(std::move(image), states, vertical);
        }
        skin->SetName(name);
        AddSkin(std::move(skin));
        ++added;
    }
    return added;
}

QPen MakePen(PenStyle style, int width, const QColor& color) {
    QPen pen(color, width);
    if (style == PenStyle::Dash) pen.setStyle(Qt::DashLine);
    if (style == PenStyle::Dot) pen.setStyle(Qt::DotLine);
    return pen;
}

QColor ColorFromRgba(uint32_t rgba) {
    // Example: 0x80FF0000 gives blue 255 from byte 2 and alpha 128 from byte 3.
    return QColor(static_cast<int>(rgba & 0xFF), static_cast<int>((rgba >> 8) & 0xFF),
                  static_cast<int>((rgba >> 16) & 0xFF), static_cast<int>((rgba >> 24) & 0xFF));
}

uint32_t RgbaFromColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16 | static_cast<uint32_t>(color.alpha()) << 24;
}

void FillRect(QPainter& painter, const QRect& rect, const QColor& color) { painter.fillRect(rect, color); }

void FillRoundRect(QPainter& painter, const QRect& rect, int radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // No pen, so the shape is fill only and no outline widens its edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void CopyOr(QPainter& painter, const QRect& target, const QImage& source, const QRect& sourceRect) {
    painter.save();
    // Restoring afterwards keeps later drawing from being ORed. Only target's top-left is used;
    // the copied size is sourceRect's.
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(target.topLeft(), source, sourceRect);
    painter.restore();
}

}  // namespace SOUI
