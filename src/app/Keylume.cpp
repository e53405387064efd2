#include "app/Keylume.h"

#include "app/ControlNames.h"
#include "app/MainDlg.h"
#include "app/ShellNotifyIcon.h"
#include "app/SingleInstance.h"
#include "app/config/AppConfig.h"
#include "app/config/ProgramFolder.h"
#include "device/linux/LinuxHidPlatform.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "macro/MacroLibrary.h"
#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/ToolkitClasses.h"

#include <QDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace SOUI;

namespace {

struct Options {
    bool simulate = false;
    bool olderFirmware = false;
    std::string stateFile;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--simulate") {
            options.simulate = true;
        } else if (argument.starts_with("--simulate=") && argument.size() > 11) {
            options.simulate = true;
            options.stateFile = QDir::current().absoluteFilePath(QString::fromStdString(argument.substr(11))).toStdString();
        } else if (argument == "--simulate-old-firmware") {
            options.simulate = true;
            options.olderFirmware = true;
        } else if (argument.starts_with("-") && argument != "-platform") {
            std::fprintf(stderr, "keylume: unknown option %s\nusage: keylume [--simulate[=FILE]] [--simulate-old-firmware]\n",
                         argument.c_str());
            return false;
        }
    }
    return true;
}

std::unique_ptr<HidPlatform> MakePlatform(const Options& options) {
    if (!options.simulate) return std::make_unique<LinuxHidPlatform>();
    VirtualHidOptions simulated;
    simulated.stateFile = options.stateFile;
    simulated.olderFirmware = options.olderFirmware;
    return std::make_unique<VirtualHidPlatform>(std::move(simulated));
}

void RegisterProgramClasses(SApplication& app) { app.RegisterWindowClass<SShellNotifyIcon>(); }

// A later start asked for the window: every marked window comes back.
void RaiseMarkedWindows(const QString& instanceName) {
    for (SHostWnd* host : SHostWnd::FindHostsByProp(instanceName)) {
        if (host->IsIconic()) host->ShowWindow(SW_RESTORE);
        if (!host->IsWindowVisible()) host->ShowWindow(SW_SHOW);
        host->SetForegroundWindow();
    }
}

}  // namespace

int RunKeylume(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    // The state file was named from where the user started; from here on the
    // program folder is the current directory.
    const std::string folder = ProgramFolder();
    if (!folder.empty()) QDir::setCurrent(QString::fromStdString(folder));

    SApplication app(argc, argv, QStringLiteral("SOUIHOST"), QString::fromStdString(folder));
    app.InitResources(QStringLiteral("uires"));
    std::vector<std::pair<QString, int>> names;
    for (const auto& [name, id] : ControlNameTable()) names.emplace_back(QString::fromLatin1(name), id);
    app.InitIdNames(std::move(names));
    app.LoadUiDefinitions(QStringLiteral("uidef:xml_init"));
    RegisterToolkitClasses(app);
    InstallShapeMessagePoster();

    auto config = std::make_unique<AppConfig>();
    LoadConfig(*config);
    auto library = std::make_unique<MacroLibrary>(folder);

    pugi::xml_document translation;
    const QString language = config->Language() == L"cn" ? QStringLiteral("lang_cn") : QStringLiteral("lang_en");
    if (app.LoadXml(translation, QStringLiteral("translator:") + language)) {
        pugi::xml_node root = translation.document_element();
        app.InstallTranslation(root);
    }
    RegisterProgramClasses(app);

    const QString instanceName = app.GetString(1);
    SingleInstance instance(instanceName);
    if (!instance.Claim([instanceName] { RaiseMarkedWindows(instanceName); })) {
        instance.AskRunningToRaise();
        return 0;
    }

    const std::unique_ptr<HidPlatform> platform = MakePlatform(options);
    SetHidPlatform(platform.get());
    int code = 0;
    {
        CMainDlg mainWindow(instanceName);
        mainWindow.Create(QApplication::activeWindow());
        mainWindow.SendMessage(WM_INITDIALOG);
        if (!mainWindow.IsDestroyed()) {
            mainWindow.CenterWindow();
            mainWindow.ShowWindow(SW_SHOWNORMAL);
        }
        code = app.Run();
    }
    WaitUntilChangesDelivered();
    SetHidPlatform(nullptr);
    app.RemoveTranslation();
    library.reset();
    config.reset();
    return code;
}
