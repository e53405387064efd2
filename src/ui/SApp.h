// SApplication: the toolkit's process-wide application object. It owns the
// QApplication, the resources of the resource folder, the named control
// table, the string, colour and skin tables, the translator and the object
// factory through which layouts build controls by tag, and runs the message
// loop.
//
// Resources: the folder (normally "uires" in the program folder) holds an
// index file "uires.idx" whose document element lists, per type, the files
// of that type:
//   <resource><layout><file name="XML_MAINWND" path="layout/main.xml"/></layout>...</resource>
// Type and name are matched without regard to case. A resource is addressed
// as "type:name" (for example "LAYOUT:macro") or by type and name.
//
// The global definitions ("uidef:xml_init") name the string, colour and
// skin tables: <uidef><string src="values:string"/><color src="values:color"/>
// <skin src="values:skin"/></uidef>. The string table is
// <string><text name="" value=""/>...</string>, addressed by position (0
// first) and by name; "@string/name" in an attribute stands for that string.
// The colour table is <color><text name="" value=""/>...</color>; "@color/name"
// stands for that colour.
//
// Translations ("translator" resources) are
//   <language name="en"><context name="..."><message><source>s</source>
//   <translation>t</translation></message>...</context></language>;
// the installed translation maps a window's raw text to what is shown.
#pragma once

#include "ui/SSkin.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace SOUI {

class SWindow;

// A resource that could not be loaded: its name as the index spells it
// ("layout:keybaord"), as asked for when the index lacks it, or a file's name;
// the file behind it, when there is one; and why, in English as the
// translations hold it ("missing", "cannot be read", "not in uires.idx",
// "not well-formed XML", "not a picture", or what its reader says).
struct LoadFailure {
    QString name;
    QString file;
    QString reason;
};

// A skin of the application's pool by name; null without an application or
// such a skin.
ISkinObj* SkinByName(const QString& name);
// A colour as SApplication::ParseColor reads it; without an application,
// as QColor reads it.
QColor ColorByName(const QString& value);
// text as the installed translation shows it; unchanged without an
// application or a translation.
QString Translate(const QString& text);

class SApplication {
public:
    // Creates the QApplication unless one exists. appFolder is the program
    // folder; hostClassName names the class of host windows.
    SApplication(int& argc, char** argv, const QString& hostClassName, const QString& appFolder);
    ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    // The one application object; null when none exists.
    static SApplication* getSingletonPtr();

    QString GetAppDir() const { return appFolder_; }
    // The program names its folder when it is not the executable's.
    void SetAppDir(const QString& folder) { appFolder_ = folder; }
    QString GetHostClassName() const { return hostClassName_; }

    // Resources. InitResources reads folder's index file and forgets the
    // load failures met so far; false when the folder or its index cannot be
    // read (noted as a load failure, named by the folder's own name).
    bool InitResources(const QString& folder);
    bool HasResource(const QString& type, const QString& name) const;
    // "type:name" or type and name. Empty when absent or unreadable.
    std::optional<QByteArray> LoadResource(const QString& type, const QString& name) const;
    std::optional<QByteArray> LoadResource(const QString& typeAndName) const;
    // The file behind a resource; empty when absent.
    QString ResourcePath(const QString& type, const QString& name) const;
    bool LoadXml(pugi::xml_document& document, const QString& typeAndName) const;
    // An image resource by "type:name"; a null image when absent.
    QImage LoadImage(const QString& typeAndName) const;
    // Every (type, name) of the index.
    std::vector<std::pair<QString, QString>> ResourceNames() const;
    // Loads every resource of the index once as its kind needs (".xml" files
    // parsed, others decoded as pictures), so that what would fail only when
    // it is first used is noted now.
    void CheckResources() const;

    // What could not be loaded since InitResources, in the order met, each
    // name once (without regard to case): resources asked for that are not
    // in the index, whose file cannot be read or whose content is not of its
    // kind, and what the program notes itself. Each is said on the standard
    // error when it is first met.
    void NoteLoadFailure(LoadFailure failure) const;
    const std::vector<LoadFailure>& LoadFailures() const { return loadFailures_; }

    // Loads the string, colour and skin tables the global definitions name.
    bool LoadUiDefinitions(const QString& typeAndName);

    // The named control table; installed sorted by name.
    void InitIdNames(std::vector<std::pair<QString, int>> table);
    // 0 when the name is not in the table.
    int NameToId(const QString& name) const;
    QString IdToName(int id) const;
    const std::vector<std::pair<QString, int>>& IdNames() const { return idNames_; }

    // Strings; an unknown index or name gives an empty string.
    QString GetString(int index) const;
    QString GetString(const QString& name) const;
    // Replaces "@string/name" by that string; other text stays.
    QString ResolveString(const QString& value) const;
    // "#rrggbb", "#rrggbbaa", "rgb(r,g,b)", "rgba(r,g,b,a)" or "@color/name";
    // an invalid colour when it is none of these.
    QColor ParseColor(const QString& value) const;
    SSkinPool& Skins() { return skins_; }
    ISkinObj* GetSkin(const QString& name) const { return skins_.GetSkin(name); }

    // Installs one translation from a "translator" resource document
    // element <language>; replaces the one installed. False when node is not
    // a language.
    bool InstallTranslation(const pugi::xml_node& language);
    void RemoveTranslation();
    // The installed translation of source; source itself when there is none.
    QString Tr(const QString& source) const;

    // The object factory.
    using WindowCreator = std::function<SWindow*()>;
    void RegisterWindowClass(const QString& tag, WindowCreator creator);
    template <class T>
    void RegisterWindowClass() {
        RegisterWindowClass(T::GetClassName(), [] { return static_cast<SWindow*>(new T()); });
    }
    bool IsWindowClassRegistered(const QString& tag) const;
    // A window of the class registered for tag; for an unknown tag a plain
    // SWindow, which it says on the standard error.
    SWindow* CreateWindowByName(const QString& tag) const;

    // The message loop until Quit; its code.
    int Run();
    // Ends the running message loop with code; called while none runs, the
    // next Run returns code at once.
    void Quit(int code);

private:
    // For a resource of the index that was read but is not of its kind.
    void NoteBadContent(const QString& typeAndName, const QString& reason) const;

    std::unique_ptr<QApplication> ownApplication_;
    QString hostClassName_;
    QString appFolder_;
    QString resourceFolder_;
    struct IndexEntry {
        QString type;
        QString name;
        QString path;  // relative to the folder
    };
    // What the index lists, by (lower-case type, lower-case name).
    std::map<std::pair<QString, QString>, IndexEntry> resources_;
    mutable std::vector<LoadFailure> loadFailures_;
    std::vector<std::pair<QString, int>> idNames_;
    std::vector<std::pair<QString, QString>> strings_;
    std::map<QString, QColor> colors_;
    SSkinPool skins_;
    std::map<QString, QString> translation_;
    std::map<QString, WindowCreator> factory_;
    // A quit asked for while no loop runs ends the next Run at once.
    bool running_ = false;
    std::optional<int> pendingQuit_;
};

}  // namespace SOUI
