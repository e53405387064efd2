// The groups of pictures the generator draws, each adding its images and
// skins to the catalogue.
#pragma once

#include "ArtCatalog.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace artgen {

// The keyboard picture, its background panel and the two key-map
// coordinates files. Gives an error text when the keyboard description and
// the key table disagree, empty otherwise.
QString AddKeyboardArt(ArtCatalog& art);

// Window backgrounds, panels and the program icon.
void AddBackgroundArt(ArtCatalog& art);

// The application id: the desktop entry's, the icon's and the metainfo's name.
inline const QString kAppId = QStringLiteral("org.keylume.Keylume");
// The sizes of the program icon in the desktop's icon theme.
inline constexpr std::array<int, 8> kDesktopIconSizes{16, 24, 32, 48, 64, 128, 256, 512};

// The program icon for the desktop's icon theme: a picture at each size and
// a scalable one, paths relative to the theme folder (hicolor/...).
std::vector<std::pair<QString, QByteArray>> DesktopIconFiles();

// Buttons, check boxes, radios, combo boxes, sliders, tabs, the colour pad
// and the preset colours.
void AddControlArt(ArtCatalog& art);

// Icon buttons, tab icons and their animations.
void AddIconArt(ArtCatalog& art);

}  // namespace artgen
