#include "ui/ToolkitClasses.h"

#include "ui/SApp.h"
#include "ui/SWindow.h"

namespace SOUI {

void RegisterToolkitClasses(SApplication& app) { app.RegisterWindowClass<SWindow>(); }

}  // namespace SOUI
