#include "Pictures.h"
namespace artgen { void AddBackgroundArt(ArtCatalog&) {} }
