#include "ArtCatalog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace artgen {

namespace {

const QByteArray kBlockStart = "  <!-- images: written by keylume_artgen, do not edit by hand -->\n";
const QByteArray kBlockEnd = "  <!-- end of images -->\n";

QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray SkinTable(const std::vector<ArtSkin>& skins) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<skin>\n";
    for (const ArtSkin& skin : skins) {
        xml += "  <" + QByteArray(skin.margin.isEmpty() ? "imglist" : "imgframe") + " name=\"" + Escaped(skin.name) +
               "\" src=\"" + Escaped(skin.src) + "\" states=\"" + QByteArray::number(skin.states) +
               "\" vertical=\"0\"";
        if (!skin.margin.isEmpty()) xml += " margin=\"" + Escaped(skin.margin) + "\"";
        xml += "/>\n";
    }
    return xml + "</skin>\n";
}

}  // namespace

QString WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}

void ArtCatalog::AddImage(const QString& type, const QString& name, const QImage& image) {
    QString stem = name;
    if (stem.endsWith(QStringLiteral("_png"))) stem.chop(4);
    const QString file = type == QStringLiteral("main") ? stem : type + '_' + stem;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    images_.push_back({type, name, QStringLiteral("image/%1.png").arg(file), bytes});
}

void ArtCatalog::AddFile(const QString& type, const QString& name, const QString& path, QByteArray bytes) {
    images_.push_back({type, name, path, std::move(bytes)});
}

void ArtCatalog::AddSkin(const QString& name, const QString& src, int states, const QString& margin) {
    skins_.push_back({name, src, states, margin});
}

void ArtCatalog::AddSkinned(const QString& skin, const QString& type, const QString& name, const QImage& image,
                            int states, const QString& margin) {
    AddImage(type, name, image);
    AddSkin(skin, type + ':' + name, states, margin);
}

void ArtCatalog::AddText(const QString& path, QByteArray text) { texts_.emplace_back(path, std::move(text)); }

QString ArtCatalog::Write(const QString& folder) const {
    const QDir root(folder);
    for (const ArtImage& image : images_)
        if (QString error = WriteFile(root.filePath(image.path), image.bytes); !error.isEmpty()) return error;
    for (const auto& [path, text] : texts_)
        if (QString error = WriteFile(root.filePath(path), text); !error.isEmpty()) return error;
    if (QString error = WriteFile(root.filePath(QStringLiteral("values/skin.xml")), SkinTable(skins_));
        !error.isEmpty())
        return error;
    const QString indexPath = root.filePath(QStringLiteral("uires.idx"));
    QByteArray index;
    if (QFile file(indexPath); file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(indexPath);
        index = file.readAll();
    }
    const std::optional<QByteArray> merged = MergeIndex(index, IndexBlock(images_));
    if (!merged) return QStringLiteral("%1 has no </resource> to put the images before").arg(indexPath);
    return WriteFile(indexPath, *merged);
}

QByteArray IndexBlock(const std::vector<ArtImage>& images) {
    QByteArray block = kBlockStart;
    // One element per type, in the order the types first appear.
    std::vector<QString> types;
    for (const ArtImage& image : images)
        if (std::find(types.begin(), types.end(), image.type) == types.end()) types.push_back(image.type);
    for (const QString& type : types) {
        block += "  <" + Escaped(type) + ">\n";
        for (const ArtImage& image : images)
            if (image.type == type)
                block += "    <file name=\"" + Escaped(image.name) + "\" path=\"" + Escaped(image.path) + "\"/>\n";
        block += "  </" + Escaped(type) + ">\n";
    }
    return block + kBlockEnd;
}

std::optional<QByteArray> MergeIndex(const QByteArray& index, const QByteArray& block) {
    if (index.trimmed().isEmpty())
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resource>\n" + block + "</resource>\n";
    const qsizetype start = index.indexOf(kBlockStart);
    const qsizetype end = start < 0 ? -1 : index.indexOf(kBlockEnd, start);
    if (start >= 0 && end >= 0) return index.left(start) + block + index.mid(end + kBlockEnd.size());
    const qsizetype close = index.lastIndexOf("</resource>");
    if (close < 0) return std::nullopt;
    return index.left(close) + block + index.mid(close);
}

}  // namespace artgen
