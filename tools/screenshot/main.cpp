// keylume-screenshot: renders one layout of the resource folder to a PNG, so
// the look can be reviewed without running the program.
//
//   keylume-screenshot [--resources DIR] [--lang en|cn] [--size WxH] LAYOUT OUT.png
//
// LAYOUT is a resource name such as LAYOUT:XML_MAINWND. A host layout
// (<SOUI width height><root>) renders at its own size; an included layout at
// --size (default 800x600). Controls show as the layout leaves them, with no
// keyboard behind them.
#include "app/ControlNames.h"
#include "app/Keylume.h"
#include "ui/SApp.h"
#include "ui/SWindow.h"
#include "ui/ToolkitClasses.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: keylume-screenshot [--resources DIR] [--lang en|cn] [--size WxH] LAYOUT OUT.png\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QString resources = QStringLiteral(KEYLUME_SOURCE_DIR "/uires");
    QString language = QStringLiteral("en");
    QSize size(800, 600);
    QStringList positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--resources" || argument == "--lang" || argument == "--size") && i + 1 < argc) {
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (argument == "--resources") resources = value;
            if (argument == "--lang") language = value;
            if (argument == "--size") size = QSize(value.section('x', 0, 0).toInt(), value.section('x', 1, 1).toInt());
        } else if (argument.starts_with("--")) {
            return Usage();
        } else {
            positional << QString::fromLocal8Bit(argv[i]);
        }
    }
    if (positional.size() != 2 || size.isEmpty()) return Usage();

    SOUI::SApplication app(argc, argv, QStringLiteral("SOUIHOST"), QDir::currentPath());
    SOUI::RegisterToolkitClasses(app);
    RegisterProgramClasses(app);
    std::vector<std::pair<QString, int>> table;
    for (const auto& [name, id] : ControlNameTable()) table.emplace_back(QString::fromLatin1(name), id);
    app.InitIdNames(std::move(table));
    if (!app.InitResources(resources) || !app.LoadUiDefinitions(QStringLiteral("uidef:xml_init"))) {
        std::fprintf(stderr, "keylume-screenshot: cannot read the resource folder %s\n", qPrintable(resources));
        return 1;
    }
    pugi::xml_document translation;
    if (app.LoadXml(translation, QStringLiteral("translator:lang_") + language))
        app.InstallTranslation(translation.document_element());

    pugi::xml_document layout;
    if (!app.LoadXml(layout, positional[0])) {
        std::fprintf(stderr, "keylume-screenshot: no layout %s\n", qPrintable(positional[0]));
        return 1;
    }
    pugi::xml_node top = layout.document_element();
    if (pugi::xml_node root = top.child("root")) {
        size = QSize(top.attribute("width").as_int(size.width()), top.attribute("height").as_int(size.height()));
        top = root;
    }
    SOUI::SWindow window;
    for (const pugi::xml_attribute& attribute : top.attributes())
        window.SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
    window.resize(size);
    window.CreateChildren(top);
    window.show();
    QApplication::processEvents();
    if (!window.grab().toImage().save(positional[1], "PNG")) {
        std::fprintf(stderr, "keylume-screenshot: cannot write %s\n", qPrintable(positional[1]));
        return 1;
    }
    return 0;
}
