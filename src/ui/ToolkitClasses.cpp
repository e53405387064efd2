#include "ui/ToolkitClasses.h"

#include "ui/SApp.h"
#include "ui/SStdCtrls.h"

namespace SOUI {

void RegisterToolkitClasses(SApplication& app) { RegisterStandardControls(app); }

}  // namespace SOUI
