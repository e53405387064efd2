#include "Pictures.h"
namespace artgen { void AddControlArt(ArtCatalog&) {} }
