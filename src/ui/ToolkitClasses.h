// Registers every control class of the toolkit with the application's object
// factory, so that layouts can build them by tag. The program registers its
// own classes after these.
#pragma once

namespace SOUI {

class SApplication;

void RegisterToolkitClasses(SApplication& app);

}  // namespace SOUI
