#include "app/Keylume.h"

#include "app/ControlNames.h"
#include "app/ShellNotifyIcon.h"
#include "controls/ExtendedControls.h"
#include "controls/SAnimImg.h"
#include "controls/STabCtrl2.h"
#include "device/SystemHidPlatform.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "editor/MacroRecordDlg.h"
#include "page/CoordButtonImage.h"
#include "page/SSImage.h"
#include "ui/SApp.h"
#include "ui/SHostWnd.h"
#include "ui/SMessageBox.h"
#include "ui/SStdCtrls.h"
#include "ui/ToolkitClasses.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "KeylumeVersion.h"

using namespace SOUI;

namespace {

// Where the user sees it for the whole run, whatever page is open; a message
// box would be gone once clicked away, long before a macro is recorded.
constexpr char kMacroFileWarning[] =
    "Macros will not be saved: %1 cannot be read (%2). keylume leaves it untouched.";
constexpr char kMacroFileDamaged[] = "%1 cannot be read whole (%2). keylume keeps it as %3.";
// Shown until a save succeeds.
constexpr char kMacroFileNotWritten[] = "Macros are not saved: %1 cannot be written (%2).";

void ShowMacroFileWarning(SWindow& window, const MacroLibrary& library) {
    const QString path = QFile::decodeName(library.FilePath().c_str());
    const auto warning = [&path](const char* text, const std::string& reason) {
        return Translate(QString::fromLatin1(text)).arg(path, Translate(QString::fromStdString(reason)));
    };
    QString blocked;
    if (library.SaveBlocked())
        blocked = warning(library.ReadButBlocked() ? kMacroFileNotWritten : kMacroFileWarning,
                          library.SaveBlockedReason());
    SetMacroLibraryWarning(blocked);
    QStringList lines;
    if (!blocked.isEmpty()) lines << blocked;
    if (library.FileDamaged())
        lines << warning(kMacroFileDamaged, library.DamageReason()).arg(path + QStringLiteral(".bad"));
    const std::string notWritten = library.SaveFailureReason();
    if (!notWritten.empty()) lines << warning(kMacroFileNotWritten, notWritten);
    auto* line = window.FindChildByName2<SStatic>(QStringLiteral("macro_file_warning"));
    if (!line) return;
    const QString text = lines.join(QLatin1Char(' '));
    line->SetWindowText(text);
    line->SetToolTipText(text);
    line->SetVisible(!text.isEmpty());
}

// Plain Qt boxes: the toolkit's own message box is built from the resource
// folder, which may be what is broken.
constexpr char kCannotStart[] =
    "keylume cannot start, because it cannot load:\n\n%1\n\nInstall keylume again to restore its files.";
constexpr char kLoadFailures[] =
    "keylume cannot load:\n\n%1\n\nWhat needs these is left out or shown plainly. Install keylume again to "
    "restore its files.";
// Names the single-instance lock when the string table cannot be read, so
// that one keylume still runs at a time.
constexpr char kFallbackInstanceName[] = "keylume-1a2c-1512-instance";

std::function<void(QMessageBox&)>& MessageBoxHook() {
    static std::function<void(QMessageBox&)> hook;
    return hook;
}

void ShowPlainMessage(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QStringLiteral("keylume"), text, QMessageBox::Ok);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (MessageBoxHook()) {
        MessageBoxHook()(box);
        return;
    }
    // Nobody sees these platforms, so nobody could click the box away.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    box.exec();
}

// The desktop matches the windows and the tray to the installed desktop
// entry by this name, and finds the icon in its icon theme by it.
const QString kDesktopId = QStringLiteral("org.keylume.Keylume");

// The theme's icon; the logo of the resource folder stands in where the
// theme has none (a build folder).
QIcon ProgramIcon(const SApplication& app) {
    return QIcon::fromTheme(kDesktopId, QIcon(QPixmap::fromImage(app.LoadImage(QStringLiteral("ICON:ICON_LOGO")))));
}

// One line for each failure, its file relative to the program folder.
QString FailureList(const SApplication& app, const std::string& folder) {
    const QDir programFolder(QString::fromStdString(folder));
    QStringList lines;
    for (const LoadFailure& failure : app.LoadFailures()) {
        QString line = QStringLiteral("\u2022 ") + failure.name;
        const QString file = failure.file.isEmpty() ? QString() : programFolder.relativeFilePath(failure.file);
        if (!file.isEmpty() && file != failure.name) line += QStringLiteral(" (%1)").arg(file);
        lines << line + QStringLiteral(": ") + Translate(failure.reason);
    }
    return lines.join('\n');
}

// A later start asked for the window: every marked window comes back.
void RaiseMarkedWindows(const QString& instanceName) {
    for (SHostWnd* host : SHostWnd::FindHostsByProp(instanceName)) {
        if (host->IsIconic()) host->ShowWindow(SW_RESTORE);
        if (!host->IsWindowVisible()) host->ShowWindow(SW_SHOW);
        host->SetForegroundWindow();
    }
}

}  // namespace

void RegisterProgramClasses(SApplication& app) {
    app.RegisterWindowClass<SShellNotifyIcon>();
    app.RegisterWindowClass<CoordButtonImage>();
    app.RegisterWindowClass<STabPage2>();
    app.RegisterWindowClass<STabCtrl2>();
    app.RegisterWindowClass<SAnimImg>();
    app.RegisterWindowClass<SEditEx>();
    app.RegisterWindowClass<SSImage>();
    app.RegisterWindowClass<SRadioBoxEx>();
    app.RegisterWindowClass<SCheckBoxEx>();
}

constexpr char kUsage[] =
    "usage: keylume [--simulate[=FILE]] [--simulate-old-firmware] [--screenshot=PNG] [QT-OPTIONS]\n"
    "keylume --help for more.\n";

const char* KeylumeHelpText() {
    return "Usage: keylume [--simulate[=FILE]] [--simulate-old-firmware] [--screenshot=PNG] [QT-OPTIONS]\n"
           "\n"
           "Configures the USB gaming keyboard 1a2c:1512 in a window: lighting modes and per-key colours,\n"
           "profiles, key assignments and macros. A second start brings the running keylume's window back.\n"
           "\n"
           "Options:\n"
           "  --simulate[=FILE]        use the virtual keyboard instead of the real one; its memory is kept\n"
           "                           in FILE, or without FILE in the state file keylumectl --simulate shares\n"
           "  --simulate-old-firmware  a virtual keyboard that still runs the older firmware\n"
           "  --screenshot=PNG         save the main window as PNG once the keyboard is read, then end\n"
           "  -h, --help               this text\n"
           "  --version                the version\n"
           "\n"
           "Qt's own options are given with one dash, for example -platform offscreen or -reverse.\n"
           "\n"
           "Run from its build folder or an unpacked archive, keylume keeps config.xml and macro.xml beside\n"
           "the program; installed, in ~/.config/keylume/ and ~/.local/share/keylume/ (or where\n"
           "XDG_CONFIG_HOME and XDG_DATA_HOME say); \"keylumectl paths\" prints the files in use.\n";
}

bool ParseKeylumeOptions(int argc, char** argv, KeylumeOptions& options, bool qtArgumentsLeft) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--simulate") {
            options.simulate = true;
            options.defaultStateFile = true;
        } else if (argument.starts_with("--simulate=") && argument.size() > 11) {
            options.simulate = true;
            options.stateFile =
                QDir::current().absoluteFilePath(QString::fromStdString(argument.substr(11))).toStdString();
        } else if (argument.starts_with("--screenshot=") && argument.size() > 13) {
            options.screenshot =
                QDir::current().absoluteFilePath(QString::fromStdString(argument.substr(13))).toStdString();
        } else if (argument == "--simulate-old-firmware") {
            options.simulate = true;
            options.olderFirmware = true;
        } else if (qtArgumentsLeft && argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            if (i + 1 < argc && argv[i + 1][0] != '-') ++i;
        } else {
            std::fprintf(stderr, "keylume: unknown argument %s\n%s", argument.c_str(), kUsage);
            return false;
        }
    }
    return true;
}

KeylumeProgram::KeylumeProgram(SApplication& app, KeylumeOptions options, FileLocations where, HidPlatform* platform)
    : app_(app), options_(std::move(options)), where_(std::move(where)), platform_(platform) {}

KeylumeProgram::KeylumeProgram(SApplication& app, KeylumeOptions options, const std::string& programFolder,
                               HidPlatform* platform)
    : KeylumeProgram(app, std::move(options), FindFileLocations(programFolder), platform) {}

KeylumeProgram::~KeylumeProgram() {
    // A call the listener queued goes with the window.
    if (library_) library_->SetSaveListener({});
    mainWindow_.reset();
    WaitUntilChangesDelivered();
    // A second start installed nothing that the running instance uses.
    if (claimed_) {
        SetMacroLibraryWarning({});
        SetMacroExportOwnFiles({});
        SetHidPlatform(nullptr);
        app_.RemoveTranslation();
    }
    instance_.reset();
    library_.reset();
    config_.reset();
}

bool KeylumeProgram::Start() {
    // The layouts name the key maps relative to the application's folder.
    const QString dataFolder = QString::fromStdString(where_.dataFolder);
    QDir::setCurrent(dataFolder);
    app_.SetAppDir(dataFolder);
    QGuiApplication::setDesktopFileName(kDesktopId);
    if (!app_.InitResources(QString::fromStdString(where_.resourceFolder))) return GiveUp();
    QGuiApplication::setWindowIcon(ProgramIcon(app_));
    std::vector<std::pair<QString, int>> names;
    for (const auto& [name, id] : ControlNameTable()) names.emplace_back(QString::fromLatin1(name), id);
    app_.InitIdNames(std::move(names));
    app_.LoadUiDefinitions(QStringLiteral("uidef:xml_init"));
    RegisterToolkitClasses(app_);
    InstallShapeMessagePoster();

    config_ = std::make_unique<AppConfig>();
    LoadConfig(*config_, where_.configFile);
    library_ = std::make_unique<MacroLibrary>(where_.macroFolder);
    if (!where_.saveBlockedReason.empty()) library_->BlockSaving(where_.saveBlockedReason);

    pugi::xml_document translation;
    const QString language = config_->Language() == L"cn" ? QStringLiteral("lang_cn") : QStringLiteral("lang_en");
    // Without a translation in the index the window stays in English, as it
    // is written.
    if (app_.HasResource(QStringLiteral("translator"), language) &&
        app_.LoadXml(translation, QStringLiteral("translator:") + language))
        app_.InstallTranslation(translation.document_element());
    // What is loaded only when it is first used (the macro editor, the more
    // menu, pictures of closed pages) is checked now, so that the user hears
    // of it once, at start.
    app_.CheckResources();
    for (const char* later : {"LAYOUT:macro", "SMENUEX:menu_more"}) app_.LoadResource(QString::fromLatin1(later));
    RegisterProgramClasses(app_);

    instanceName_ = app_.GetString(1);
    if (instanceName_.isEmpty()) instanceName_ = QString::fromLatin1(kFallbackInstanceName);
    instance_ = std::make_unique<SingleInstance>(instanceName_);
    const QString name = instanceName_;
    if (!instance_->Claim([name] { RaiseMarkedWindows(name); })) {
        instance_->AskRunningToRaise();
        return false;
    }

    claimed_ = true;
    if (!platform_) {
        if (options_.simulate) {
            VirtualHidOptions simulated;
            simulated.stateFile = options_.defaultStateFile ? where_.stateFile : options_.stateFile;
            simulated.olderFirmware = options_.olderFirmware;
            ownPlatform_ = std::make_unique<VirtualHidPlatform>(std::move(simulated));
        } else {
            ownPlatform_ = MakeSystemHidPlatform();
        }
        platform_ = ownPlatform_.get();
    }
    SetHidPlatform(platform_);

    const std::vector<OwnFile> ownFiles = OwnFilesOf(where_, options_.simulate ? options_.stateFile : std::string());
    SetMacroExportOwnFiles(ownFiles);
    mainWindow_ = std::make_unique<CMainDlg>(instanceName_, where_, config_.get(), ownFiles);
    if (!mainWindow_->Create(QApplication::activeWindow())) {
        mainWindow_.reset();
        instance_.reset();
        return GiveUp();
    }
    if (!app_.LoadFailures().empty())
        ShowPlainMessage(QMessageBox::Warning,
                         Translate(QString::fromLatin1(kLoadFailures)).arg(FailureList(app_, where_.programFolder)));
    mainWindow_->SendMessage(WM_INITDIALOG);
    if (!mainWindow_->IsDestroyed()) {
        // Saves run on the delivery thread; the window hears of them in its
        // own, and of those before the listener in the first call.
        CMainDlg* window = mainWindow_.get();
        library_->SetSaveListener([this, window] {
            QMetaObject::invokeMethod(window, [this, window] { ShowMacroFileWarning(*window, *library_); },
                                      Qt::QueuedConnection);
        });
        ShowMacroFileWarning(*mainWindow_, *library_);
        mainWindow_->CenterWindow();
        mainWindow_->ShowWindow(SW_SHOWNORMAL);
        if (!options_.screenshot.empty()) QTimer::singleShot(0, mainWindow_.get(), [this] { TakeScreenshot(); });
    }
    return true;
}

bool KeylumeProgram::GiveUp() {
    cannotStart_ = true;
    std::fputs("keylume: cannot start without its main window\n", stderr);
    ShowPlainMessage(QMessageBox::Critical,
                     Translate(QString::fromLatin1(kCannotStart)).arg(FailureList(app_, where_.programFolder)));
    return false;
}

void KeylumeProgram::SetMessageBoxHook(std::function<void(QMessageBox&)> hook) { MessageBoxHook() = std::move(hook); }

void KeylumeProgram::TakeScreenshot() {
    // The keyboard is read on the delivery thread; what it published reaches
    // the window as posted messages, which the loop delivers before the
    // window is drawn.
    WaitUntilChangesDelivered();
    QCoreApplication::processEvents();
    const bool saved = mainWindow_->grab().save(QString::fromStdString(options_.screenshot), "PNG");
    if (!saved) std::fprintf(stderr, "keylume: cannot write %s\n", options_.screenshot.c_str());
    app_.Quit(saved ? 0 : 1);
}

int KeylumeProgram::Run() { return app_.Run(); }

int RunKeylume(int argc, char** argv) {
    KeylumeOptions options;
    if (!ParseKeylumeOptions(argc, argv, options, true)) return 2;
    if (options.help || options.version) {
        if (options.help)
            std::fputs(KeylumeHelpText(), stdout);
        else
            std::printf("keylume %s\n", kKeylumeVersion);
        return 0;
    }
    FileLocations where = FindFileLocations();
    // Qt takes its own arguments (-platform and the like) out first.
    SApplication app(argc, argv, QStringLiteral("SOUIHOST"), QString::fromStdString(where.dataFolder));
    options = KeylumeOptions{};
    if (!ParseKeylumeOptions(argc, argv, options, false)) return 2;
    KeylumeProgram program(app, std::move(options), std::move(where));
    try {
        if (!program.Start()) return program.CannotStart() ? kCannotStartExitCode : 0;
    } catch (const VirtualStateFileError& problem) {
        std::fprintf(stderr, "keylume: %s\n", problem.what());
        SMessageBox(nullptr,
                    Translate(QStringLiteral("keylume cannot use the virtual keyboard's state file %1: %2."))
                        .arg(QFile::decodeName(problem.Path().c_str()),
                             Translate(QString::fromStdString(problem.Reason()))),
                    QStringLiteral("Warning"), MB_OK);
        return 2;
    }
    return program.Run();
}
