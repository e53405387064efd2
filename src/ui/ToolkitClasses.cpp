/*
 * Registers the toolkit's standard controls, then its tab and list classes, with the application.
 */
#include "ui/ToolkitClasses.h"

#include "ui/SApp.h"
#include "ui/SStdCtrls.h"
#include "ui/STabCtrl.h"

namespace SOUI {

void RegisterToolkitClasses(SApplication& app) {
    RegisterStandardControls(app);
    RegisterTabAndListClasses(app);
}

}  // namespace SOUI
