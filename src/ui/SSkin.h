// Skins: pictures with states. An "imglist" skin is one image of N equal
// frames side by side (or stacked with vertical="1"); state i is frame i. An
// "imgframe" skin is an imglist whose frames stretch around fixed margins
// (margin="l,t,r,b"), for panels and buttons of any size.
//
// The application's skin pool holds the skins of "values:skin", each by its
// name; controls look them up by the name a layout gives. Painting helpers
// for the program's own controls live here too: pens, fills, and the copy of
// pixels combined by bitwise OR.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QString>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <vector>

namespace SOUI {

class ISkinObj {
public:
    virtual ~ISkinObj() = default;
    QString GetName() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    virtual int GetStates() const = 0;
    // The size of one state.
    virtual QSize GetSkinSize() const = 0;
    // Draws state over rect (a state out of range draws the last one).
    virtual void DrawByIndex(QPainter& painter, const QRect& rect, int state, int alpha = 255) const = 0;
    // State rendered into a picture of the given size (the skin's own size
    // when size is empty), for reading pixels.
    QImage RenderState(int state, QSize size = {}) const;

private:
    QString name_;
};

class SSkinImgList : public ISkinObj {
public:
    SSkinImgList(QImage image, int states, bool vertical);
    int GetStates() const override { return states_; }
    QSize GetSkinSize() const override;
    void DrawByIndex(QPainter& painter, const QRect& rect, int state, int alpha = 255) const override;

protected:
    QRect StateRect(int state) const;
    QImage image_;
    int states_;
    bool vertical_;
};

class SSkinImgFrame : public SSkinImgList {
public:
    SSkinImgFrame(QImage image, int states, bool vertical, QMargins margins);
    void DrawByIndex(QPainter& painter, const QRect& rect, int state, int alpha = 255) const override;

private:
    QMargins margins_;
};

// Named skins; an unknown name gives null.
class SSkinPool {
public:
    ISkinObj* GetSkin(const QString& name) const;
    void AddSkin(std::unique_ptr<ISkinObj> skin);
    // Reads the children of a "values:skin" document: <imglist name="" src=""
    // states="" vertical=""/> and <imgframe ... margin=""/>. Images are loaded
    // through the application's resources. Gives how many skins it added.
    // A skin of a name already present replaces it; the replaced one lives
    // on for the windows that still draw it.
    int LoadSkins(const pugi::xml_node& skins);

private:
    std::map<QString, std::unique_ptr<ISkinObj>> skins_;
    std::vector<std::unique_ptr<ISkinObj>> retired_;
};

enum class PenStyle { Solid, Dash, Dot };
QPen MakePen(PenStyle style, int width, const QColor& color);

// A 32-bit colour of the program: red in byte 0, green in byte 1, blue in
// byte 2, alpha in byte 3.
QColor ColorFromRgba(uint32_t rgba);
uint32_t RgbaFromColor(const QColor& color);

// Fills rect with color; its alpha blends it over what is there.
void FillRect(QPainter& painter, const QRect& rect, const QColor& color);
void FillRoundRect(QPainter& painter, const QRect& rect, int radius, const QColor& color);
// Copies sourceRect of source onto target at target's top-left combining
// each pixel with what is there by bitwise OR.
void CopyOr(QPainter& painter, const QRect& target, const QImage& source, const QRect& sourceRect);

}  // namespace SOUI
