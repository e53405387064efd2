#include "Pictures.h"
namespace artgen { void AddIconArt(ArtCatalog&) {} }
