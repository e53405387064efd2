/*
 * Implements the application object and the free helpers that reach it through one shared pointer,
 * each falling back when no application exists. InitResources reads uires.idx into a
 * case-insensitive index. LoadResource, LoadXml and LoadImage read files through that index and
 * pass each problem to NoteLoadFailure, which keeps every failure name once. LoadUiDefinitions
 * needs that index, because it fetches the global definitions and the string, colour and skin
 * tables through LoadXml, and it also copies colours into the QApplication palette. The rest holds
 * the named control table, the translation map, the window factory and the message loop with its
 * deferred quit.
 */
#include "ui/SApp.h"

#include "ui/SWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPalette>

#include <initializer_list>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace SOUI {

namespace {

// Points at the most recently constructed application; the destructor clears it only while it
// still points at the object being destroyed.
SApplication* theApplication = nullptr;

// Splits at the first colon, so "layout:main" gives ("layout", "main"). Text without a colon gives
// an empty type and the whole text as the name, which LoadResource reports under the bare name
// when it is not found.
std::pair<QString, QString> SplitTypeAndName(const QString& typeAndName) {
    const qsizetype colon = typeAndName.indexOf(':');
    if (colon < 0) return {QString(), typeAndName};
    return {typeAndName.left(colon), typeAndName.mid(colon + 1)};
}

}  // namespace

SApplication::SApplication(int& argc, char** argv, const QString& hostClassName, const QString& appFolder)
    : hostClassName_(hostClassName), appFolder_(appFolder) {
    // An existing QApplication is left as it is and ownApplication_ stays empty; only one created
    // here is destroyed with this object.
    if (!QApplication::instance()) ownApplication_ = std::make_unique<QApplication>(argc, argv);
    theApplication = this;
}

SApplication::~SApplication() {
    // Leaves the pointer alone when a later application has replaced this one.
    if (theApplication == this) theApplication = nullptr;
}

SApplication* SApplication::getSingletonPtr() { return theApplication; }

ISkinObj* SkinByName(const QString& name) { return theApplication ? theApplication->GetSkin(name) : nullptr; }

QColor ColorByName(const QString& value) {
    return theApplication ? theApplication->ParseColor(value) : QColor(value);
}

QString Translate(const QString& text) { return theApplication ? theApplication->Tr(text) : text; }

// Both tables are cleared before anything can fail, so a failed call leaves an empty index and its
// own failure as the only one noted.
bool SApplication::InitResources(const QString& folder) {
    resources_.clear();
    loadFailures_.clear();
    resourceFolder_ = QDir(folder).absolutePath();
    const QFileInfo folderInfo(resourceFolder_);
    if (!folderInfo.isDir()) {
        // The failure is named by the folder's last path component: "/opt/app/uires" gives
        // "uires".
        NoteLoadFailure({QFileInfo(resourceFolder_).fileName(), resourceFolder_,
                         folderInfo.exists() ? QStringLiteral("not a folder") : QStringLiteral("missing")});
        return false;
    }
    const QString indexPath = QDir(resourceFolder_).filePath("uires.idx");
    pugi::xml_document index;
    const pugi::xml_parse_result parsed = index.load_file(QFile::encodeName(indexPath).constData());
    if (!parsed) {
        // Turns pugixml's parse status into one of the three reasons the failure list uses.
        const QString reason = parsed.status == pugi::status_file_not_found ? QStringLiteral("missing")
                               : parsed.status == pugi::status_io_error     ? QStringLiteral("cannot be read")
                                                                             : QStringLiteral("not well-formed XML");
        NoteLoadFailure({QStringLiteral("uires.idx"), indexPath, reason});
        return false;
    }
    // Each element child of the document element is a type, and its "file" children give name and
    // path. Keys are lower-cased, so "LAYOUT:Main" and "layout:main" find the same entry. A later
    // duplicate that differs only in case replaces the earlier one, and its spelling is the one
    // used in messages.
    for (const pugi::xml_node& type : index.document_element().children()) {
        if (type.type() != pugi::node_element) continue;
        const QString typeName = QString::fromUtf8(type.name());
        for (const pugi::xml_node& file : type.children("file")) {
            const QString name = QString::fromUtf8(file.attribute("name").value());
            resources_[{typeName.toLower(), name.toLower()}] =
                IndexEntry{typeName, name, QString::fromUtf8(file.attribute("path").value())};
        }
    }
    return true;
}

QString SApplication::ResourcePath(const QString& type, const QString& name) const {
    const auto found = resources_.find({type.toLower(), name.toLower()});
    if (found == resources_.end()) return {};
    return QDir(resourceFolder_).filePath(found->second.path);
}

bool SApplication::HasResource(const QString& type, const QString& name) const {
    return resources_.count({type.toLower(), name.toLower()}) > 0;
}

std::optional<QByteArray> SApplication::LoadResource(const QString& type, const QString& name) const {
    const auto found = resources_.find({type.toLower(), name.toLower()});
    if (found == resources_.end()) {
        // The index has no spelling for an unknown resource, so the name is built from what the
        // caller asked for.
        NoteLoadFailure({type.isEmpty() ? name : type + ':' + name, QString(), QStringLiteral("not in uires.idx")});
        return std::nullopt;
    }
    // Index paths are relative, so they are resolved against the folder InitResources stored.
    const QString path = QDir(resourceFolder_).filePath(found->second.path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Uses the index's spelling, so a miss and a read failure on the same resource share one
        // name and are reported once.
        NoteLoadFailure({found->second.type + ':' + found->second.name, path,
                         file.exists() ? QStringLiteral("cannot be read") : QStringLiteral("missing")});
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QByteArray> SApplication::LoadResource(const QString& typeAndName) const {
    const auto [type, name] = SplitTypeAndName(typeAndName);
    return LoadResource(type, name);
}

bool SApplication::LoadXml(pugi::xml_document& document, const QString& typeAndName) const {
    const std::optional<QByteArray> bytes = LoadResource(typeAndName);
    if (!bytes) return false;
    if (document.load_buffer(bytes->constData(), static_cast<size_t>(bytes->size()))) return true;
    NoteBadContent(typeAndName, QStringLiteral("not well-formed XML"));
    return false;
}

QImage SApplication::LoadImage(const QString& typeAndName) const {
    const std::optional<QByteArray> bytes = LoadResource(typeAndName);
    if (!bytes) return QImage();
    QImage image = QImage::fromData(*bytes);
    if (image.isNull()) NoteBadContent(typeAndName, QStringLiteral("not a picture"));
    return image;
}

// Both callers reach this only after LoadResource found the key, so at() finds the entry.
void SApplication::NoteBadContent(const QString& typeAndName, const QString& reason) const {
    const auto [type, name] = SplitTypeAndName(typeAndName);
    const IndexEntry& entry = resources_.at({type.toLower(), name.toLower()});
    NoteLoadFailure({entry.type + ':' + entry.name, QDir(resourceFolder_).filePath(entry.path), reason});
}

// Picks the loader by path suffix: a path ending ".xml" in any case is parsed and anything else is
// decoded as an image. The results are discarded and only the noted failures remain.
void SApplication::CheckResources() const {
    for (const auto& [key, entry] : resources_) {
        const QString typeAndName = entry.type + ':' + entry.name;
        if (entry.path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) {
            pugi::xml_document document;
            LoadXml(document, typeAndName);
        } else {
            LoadImage(typeAndName);
        }
    }
}

// Skips a failure whose name matches one already noted, ignoring case, so the first reason wins
// and stderr hears of each name once. The list is mutable so that const loaders can record
// failures.
void SApplication::NoteLoadFailure(LoadFailure failure) const {
    for (const LoadFailure& known : loadFailures_) {
        if (known.name.compare(failure.name, Qt::CaseInsensitive) == 0) return;
    }
    // The file part is left out when there is no file, giving for example "cannot load layout:x:
    // not in uires.idx".
    const QString file = failure.file.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(failure.file);
    std::fprintf(stderr, "keylume: cannot load %s%s: %s\n", qPrintable(failure.name), qPrintable(file),
                 qPrintable(failure.reason));
    loadFailures_.push_back(std::move(failure));
}

// Names come back in map order, lower-cased as the keys store them.
std::vector<std::pair<QString, QString>> SApplication::ResourceNames() const {
    std::vector<std::pair<QString, QString>> names;
    for (const auto& entry : resources_) names.push_back(entry.first);
    return names;
}

// Returns false only when the definitions document itself fails. A table that fails to load is
// skipped and keeps its previous contents, because each table is cleared only after its document
// has loaded.
bool SApplication::LoadUiDefinitions(const QString& typeAndName) {
    pugi::xml_document definitions;
    if (!LoadXml(definitions, typeAndName)) return false;
    const pugi::xml_node root = definitions.document_element();
    if (const pugi::xml_node font = root.child("font")) {
        QFont standard = QApplication::font();
        if (!font.attribute("face").empty()) standard.setFamily(QString::fromUtf8(font.attribute("face").value()));
        // as_int gives 0 for an absent attribute, so only a positive size changes the font.
        if (font.attribute("size").as_int() > 0) standard.setPixelSize(font.attribute("size").as_int());
        QApplication::setFont(standard);
    }
    pugi::xml_document table;
    if (LoadXml(table, QString::fromUtf8(root.child("string").attribute("src").value()))) {
        strings_.clear();
        for (const pugi::xml_node& text : table.document_element().children("text"))
            strings_.emplace_back(QString::fromUtf8(text.attribute("name").value()),
                                  QString::fromUtf8(text.attribute("value").value()));
    }
    if (LoadXml(table, QString::fromUtf8(root.child("color").attribute("src").value()))) {
        colors_.clear();
        for (const pugi::xml_node& text : table.document_element().children("text"))
            colors_[QString::fromUtf8(text.attribute("name").value())] =
                ParseColor(QString::fromUtf8(text.attribute("value").value()));
        // Qt's own widgets inside controls (edits, drop-down lists, menus)
        // take the program's colours through the palette.
        QPalette palette = QApplication::palette();
        // Copies a named colour into each listed palette role; a name missing from the table
        // leaves those roles as they were.
        const auto set = [&](const char* name, std::initializer_list<QPalette::ColorRole> roles) {
            const auto found = colors_.find(QString::fromLatin1(name));
            if (found == colors_.end()) return;
            for (QPalette::ColorRole role : roles) palette.setColor(role, found->second);
        };
        set("window", {QPalette::Window, QPalette::Base});
        set("raised", {QPalette::Button, QPalette::AlternateBase, QPalette::ToolTipBase});
        set("text", {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText});
        set("accent", {QPalette::Highlight});
        QApplication::setPalette(palette);
    }
    if (LoadXml(table, QString::fromUtf8(root.child("skin").attribute("src").value()))) {
        skins_.LoadSkins(table.document_element());
    }
    return true;
}

void SApplication::InitIdNames(std::vector<std::pair<QString, int>> table) {
    // Sorting by name, then id, lets NameToId binary-search; entries with the same name end up in
    // id order.
    std::sort(table.begin(), table.end());
    idNames_ = std::move(table);
}

int SApplication::NameToId(const QString& name) const {
    // Pairing the name with INT_MIN finds the first entry with that name, so ("ok",3) and ("ok",7)
    // give 3. A stored id of 0 cannot be told apart from a missing name.
    const auto found = std::lower_bound(idNames_.begin(), idNames_.end(), std::make_pair(name, INT_MIN));
    return found != idNames_.end() && found->first == name ? found->second : 0;
}

QString SApplication::IdToName(int id) const {
    // A linear scan in name order, so an id shared by several names gives the first of them in
    // sort order.
    for (const auto& [name, number] : idNames_) {
        if (number == id) return name;
    }
    return {};
}

QString SApplication::GetString(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= strings_.size()) return {};
    return strings_[static_cast<size_t>(index)].second;
}

QString SApplication::GetString(const QString& name) const {
    // The first entry with the name wins when names repeat.
    for (const auto& [key, value] : strings_) {
        if (key == name) return value;
    }
    return {};
}

QString SApplication::ResolveString(const QString& value) const {
    if (!value.startsWith("@string/")) return value;
    // 8 is the length of "@string/".
    return GetString(value.mid(8));
}

QColor SApplication::ParseColor(const QString& value) const {
    const QString text = value.trimmed();
    if (text.startsWith("@color/")) {
        const auto found = colors_.find(text.mid(7));
        return found == colors_.end() ? QColor() : found->second;
    }
    // A 9-character "#rrggbbaa" is split by hand because QColor reads 8 hex digits as alpha first.
    // For example, "#11223380" gives r 0x11, g 0x22, b 0x33 and alpha 0x80.
    if (text.startsWith('#') && text.size() == 9) {
        bool ok = false;
        const uint32_t rgba = text.mid(1).toUInt(&ok, 16);
        return ok ? QColor(static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xFF),
                           static_cast<int>((rgba >> 8) & 0xFF), static_cast<int>(rgba & 0xFF))
                  : QColor();
    }
    // Other "#" forms, such as "#rgb" or "#rrggbb", are left to QColor.
    if (text.startsWith('#')) return QColor(text);
    const qsizetype open = text.indexOf('(');
    // The text before "(" is not checked, so "rgb(...)" and "rgba(...)" are read alike. r, g and b
    // start at -1 and alpha at 255, so "rgb(10,20,30)" is opaque and a list with fewer than three
    // values is rejected.
    if (open > 0 && text.endsWith(')')) {
        std::vector<int> parts{-1, -1, -1, 255};
        ParseIntList(text.mid(open + 1, text.size() - open - 2), parts);
        if (parts[0] >= 0 && parts[1] >= 0 && parts[2] >= 0) return QColor(parts[0], parts[1], parts[2], parts[3]);
    }
    return QColor();
}

bool SApplication::InstallTranslation(const pugi::xml_node& language) {
    if (QString::fromUtf8(language.name()).compare("language", Qt::CaseInsensitive) != 0) return false;
    translation_.clear();
    // Every child counts as a context, whatever its name. Messages with an empty source are
    // dropped, and a repeated source keeps its last translation.
    for (const pugi::xml_node& context : language.children()) {
        for (const pugi::xml_node& message : context.children("message")) {
            const QString source = QString::fromUtf8(message.child("source").text().get());
            const QString translation = QString::fromUtf8(message.child("translation").text().get());
            if (!source.isEmpty()) translation_[source] = translation;
        }
    }
    return true;
}

void SApplication::RemoveTranslation() { translation_.clear(); }

QString SApplication::Tr(const QString& source) const {
    const auto found = translation_.find(source);
    // An empty translation is stored but shows the source instead.
    return found == translation_.end() || found->second.isEmpty() ? source : found->second;
}

void SApplication::RegisterWindowClass(const QString& tag, WindowCreator creator) {
    // Tags are lower-cased, so lookups ignore case and registering a tag again replaces its
    // creator.
    factory_[tag.toLower()] = std::move(creator);
}

bool SApplication::IsWindowClassRegistered(const QString& tag) const { return factory_.count(tag.toLower()) > 0; }

SWindow* SApplication::CreateWindowByName(const QString& tag) const {
    const auto found = factory_.find(tag.toLower());
    if (found != factory_.end()) return found->second();
    std::fprintf(stderr, "keylume: no control class for the tag \"%s\"; a plain window stands in\n", qPrintable(tag));
    // An unknown tag is logged on every call and still yields a usable window.
    return new SWindow();
}

int SApplication::Run() {
    // A Quit made while no loop runs is consumed here once: this Run returns that code without
    // entering the loop, and the next Run enters it.
    if (pendingQuit_) return *std::exchange(pendingQuit_, std::nullopt);
    running_ = true;
    // running_ brackets exec so that Quit can tell whether to end the loop or store the code.
    const int code = QApplication::exec();
    running_ = false;
    return code;
}

void SApplication::Quit(int code) {
    if (running_)
        QApplication::exit(code);
    else
        pendingQuit_ = code;
}

}  // namespace SOUI
