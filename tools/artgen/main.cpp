// keylume_artgen: draws the pictures of the resource folder, the skin table
// and the key-map coordinates files, and writes them into a resource folder;
// and the program icon of the desktop's icon theme into an icon folder.
//
//   keylume_artgen uires data/icons
//
// The outputs are committed; run it again after changing any picture.
#include "ArtCatalog.h"
#include "Painting.h"
#include "Pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: keylume_artgen RESOURCE_FOLDER ICON_FOLDER\n");
        return 2;
    }
    // Pictures need no screen; text still needs a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!artgen::LoadFonts()) {
        std::fprintf(stderr, "keylume_artgen: DejaVu Sans is not installed\n");
        return 1;
    }
    artgen::ArtCatalog art;
    if (const QString error = artgen::AddKeyboardArt(art); !error.isEmpty()) {
        std::fprintf(stderr, "keylume_artgen: %s\n", qPrintable(error));
        return 1;
    }
    artgen::AddBackgroundArt(art);
    artgen::AddControlArt(art);
    artgen::AddIconArt(art);
    if (const QString error = art.Write(QString::fromLocal8Bit(argv[1])); !error.isEmpty()) {
        std::fprintf(stderr, "keylume_artgen: %s\n", qPrintable(error));
        return 1;
    }
    const QDir icons(QString::fromLocal8Bit(argv[2]));
    const std::vector<std::pair<QString, QByteArray>> iconFiles = artgen::DesktopIconFiles();
    for (const auto& [path, bytes] : iconFiles) {
        if (const QString error = artgen::WriteFile(icons.filePath(path), bytes); !error.isEmpty()) {
            std::fprintf(stderr, "keylume_artgen: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("keylume_artgen: %zu pictures and %zu skins written to %s, %zu icons to %s\n", art.Images().size(),
                art.Skins().size(), argv[1], iconFiles.size(), argv[2]);
    return 0;
}
