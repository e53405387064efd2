// The groups of pictures the generator draws, each adding its images and
// skins to the catalogue.
#pragma once

#include "ArtCatalog.h"

#include <QString>

namespace artgen {

// The keyboard picture, its background panel and the two key-map
// coordinates files. Gives an error text when the keyboard description and
// the key table disagree, empty otherwise.
QString AddKeyboardArt(ArtCatalog& art);

// Window backgrounds, panels and the program icon.
void AddBackgroundArt(ArtCatalog& art);

// Buttons, check boxes, radios, combo boxes, sliders, tabs, the colour pad
// and the preset colours.
void AddControlArt(ArtCatalog& art);

// Icon buttons, tab icons and their animations.
void AddIconArt(ArtCatalog& art);

}  // namespace artgen
