// Everything the generator draws, collected before it is written: the
// pictures with their resource names and the skins made of them. From the
// catalogue come the image files, the skin table and the image block of the
// resource index, so the three always agree.
//
//   ArtCatalog art;
//   art.AddImage("main", "state_add_png", strip);          // image/state_add.png
//   art.AddSkin("skin_add", "main:state_add_png", 4);
//   art.Write(uiresFolder);
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace artgen {

struct ArtImage {
    QString type;  // resource type, e.g. "main"
    QString name;  // resource name, e.g. "state_add_png"
    QString path;  // relative to the resource folder
    QByteArray bytes;
};

struct ArtSkin {
    QString name;
    QString src;     // "type:name"
    int states = 1;
    QString margin;  // "l,t,r,b" for a stretching frame; empty for a plain strip
};

class ArtCatalog {
public:
    // A PNG picture; its file is image/<type>_<name>.png with the "_png"
    // ending dropped (the type is left out for "main").
    void AddImage(const QString& type, const QString& name, const QImage& image);
    // A file that is not a PNG picture (the program icon).
    void AddFile(const QString& type, const QString& name, const QString& path, QByteArray bytes);
    void AddSkin(const QString& name, const QString& src, int states, const QString& margin = {});
    // AddImage and one skin of the whole picture.
    void AddSkinned(const QString& skin, const QString& type, const QString& name, const QImage& image, int states,
                    const QString& margin = {});
    // Text files that go next to the pictures (the key-map coordinates).
    void AddText(const QString& path, QByteArray text);

    const std::vector<ArtImage>& Images() const { return images_; }
    const std::vector<ArtSkin>& Skins() const { return skins_; }

    // Writes every file below folder, the skin table values/skin.xml and the
    // image block of uires.idx. Gives an error text, empty on success.
    QString Write(const QString& folder) const;

private:
    std::vector<ArtImage> images_;
    std::vector<ArtSkin> skins_;
    std::vector<std::pair<QString, QByteArray>> texts_;
};

// Writes bytes to path, making its folder. Gives an error text, empty on success.
QString WriteFile(const QString& path, const QByteArray& bytes);

// The image block of the resource index, between its marker lines.
QByteArray IndexBlock(const std::vector<ArtImage>& images);
// index with its image block replaced by block; a block is added before the
// closing </resource> when index has none, and a whole index is made when
// index is empty. Nothing when index has a text but no </resource>.
std::optional<QByteArray> MergeIndex(const QByteArray& index, const QByteArray& block);

}  // namespace artgen
