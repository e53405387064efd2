// The resource folder as the program ships it: every resource the program
// asks for resolves, every layout builds with every control the program
// looks up (by name and number, of the class it expects), every text shown
// has both translations, and every skin a layout names exists.
#include "app/ControlNames.h"
#include "app/Keylume.h"
#include "ui/SApp.h"
#include "ui/SWindow.h"
#include "ui/ToolkitClasses.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

namespace {

using namespace SOUI;

const QString kFolder = QStringLiteral(KEYLUME_SOURCE_DIR "/uires");

class ResourceFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        // Both class tables must be registered before any layout is built, so CreateChildren can
        // create each tag's class.
        RegisterToolkitClasses(app);
        RegisterProgramClasses(app);
        std::vector<std::pair<QString, int>> table;
        // The control name table is handed over as QString and number pairs. NameToId later reads
        // from it.
        for (const auto& [name, id] : ControlNameTable()) table.emplace_back(QString::fromLatin1(name), id);
        app.InitIdNames(std::move(table));
        ASSERT_TRUE(app.InitResources(kFolder));
        // The UI definitions are read from the folder, so this must come after InitResources.
        ASSERT_TRUE(app.LoadUiDefinitions(QStringLiteral("uidef:xml_init")));
    }

    // Builds a layout the way hosts do: a host layout's <root> children, or
    // an included layout's children, under one root window.
    static std::unique_ptr<SWindow> Build(const QString& layout) {
        pugi::xml_document document;
        // This uses EXPECT rather than ASSERT because the function returns a value. A failed load
        // still returns an empty root, and the caller's control checks then fail.
        EXPECT_TRUE(SApplication::getSingletonPtr()->LoadXml(document, layout)) << qPrintable(layout);
        auto root = std::make_unique<SWindow>();
        pugi::xml_node top = document.document_element();
        // A host layout keeps its controls under a root element. An included layout has them
        // directly under the document element.
        if (top.child("root")) top = top.child("root");
        root->resize(1100, 700);
        root->CreateChildren(top);
        return root;
    }
};

TEST_F(ResourceFolderTest, EveryResourceTheProgramNamesResolves) {
    const SApplication& app = *SApplication::getSingletonPtr();
    // Names are written as type:name, keeping the case the program uses, for example "UIDEF" and
    // "values".
    const char* names[] = {
        "UIDEF:XML_INIT", "LAYOUT:XML_MAINWND", "LAYOUT:macro", "LAYOUT:SYS_XML_MSGBOX", "LAYOUT:keybaord",
        "LAYOUT:kbpanel", "LAYOUT:kbside", "LAYOUT:color_panel", "LAYOUT:direction", "values:string",
        "values:color", "values:skin", "ICON:ICON_LOGO", "translator:lang_cn", "translator:lang_en",
        "SMENU:menu_tray", "SMENUEX:menu_more", "kb_macro:bg_png", "main:table_main_bg_png",
        "main:table_main_icon_png", "main:state_func_bg_png", "main:ioc_func_macro_png", "main:ioc_func_rgb_png",
        "main:cbox_profile_normal_png", "main:cbox_profile_selected_png", "main:cbox_profile_ico_png",
        "main:win_macro_bg_png", "main:bg_macr_keys_png", "main:state_del_png", "main:state_add_png",
        "main:state_capture_png", "main:state_import_png", "main:state_export_png", "main:state_up_png",
        "main:state_down_png", "main:state_record_png", "main:state_ok_png", "main:state_cancel_png",
        "main:bg_macro_group_png", "main:image_bg_macro_content_png", "main:bg_progress_bg_png",
        "main:bg_progress_pos_png", "main:state_progres_thum_png", "main:icon_color_effects_png",
        "main:state_color_effects_png", "main:state_color_select_png", "main:state_clear_png",
        "main:more_menu_png", "main:img_keboard_demo_png", "main:page_bg_png", "main:img_keyboard_bg_png",
        "main:icon_keyboard_png", "main:color_panel_png", "main:state_auto_color_png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name must resolve to non-empty bytes. Names ending in _png must also decode as an
        // image.
        const std::optional<QByteArray> bytes = app.LoadResource(QString::fromLatin1(name));
        ASSERT_TRUE(bytes.has_value());
        EXPECT_FALSE(bytes->isEmpty());
        if (QString::fromLatin1(name).endsWith("_png")) {
            EXPECT_FALSE(app.LoadImage(QString::fromLatin1(name)).isNull());
        }
    }
    EXPECT_FALSE(app.GetString(1).isEmpty()) << "the instance name";
    // The ids in each menu must equal the set exactly, so both an extra item and a missing one
    // fail.
    const std::pair<const char*, std::set<int>> menus[] = {{"SMENU:menu_tray", {1, 6}},
                                                            {"SMENUEX:menu_more", {1, 2, 3, 6}}};
    for (const auto& [menu, handled] : menus) {
        pugi::xml_document document;
        ASSERT_TRUE(app.LoadXml(document, QString::fromLatin1(menu)));
        std::set<int> commands;
        // Every element carrying an id attribute counts, at any depth.
        for (const pugi::xpath_node& item : document.select_nodes("//*[@id]")) commands.insert(item.node().attribute("id").as_int());
        EXPECT_EQ(commands, handled) << menu;
    }
}

struct Required {
    const char* name;
    const char* className;
};

// Checks each control: found by name, of its class, and numbered as the
// named control table says.
void ExpectControls(const SWindow& root, std::initializer_list<Required> controls) {
    const SApplication& app = *SApplication::getSingletonPtr();
    for (const Required& required : controls) {
        SCOPED_TRACE(required.name);
        const QString name = QString::fromLatin1(required.name);
        // ASSERT inside this void helper returns from the whole helper, so controls listed after a
        // missing one go unchecked in that call.
        SWindow* found = root.FindChildByName(name);
        ASSERT_NE(found, nullptr);
        const QString className = QString::fromLatin1(required.className);
        EXPECT_TRUE(found->IsClass(className)) << qPrintable(found->GetObjectClass());
        // NameToId gives 0 for names outside the table. Such controls are checked only by name and
        // class.
        const int id = app.NameToId(name);
        if (id != 0) {
            EXPECT_EQ(found->GetID(), id);
            // Searching by number must return this same control, not another one carrying the
            // number.
            EXPECT_EQ(root.FindChildByID(id), found);
        }
    }
}

TEST_F(ResourceFolderTest, TheMainWindowHoldsThePageAndItsControls) {
    const std::unique_ptr<SWindow> root = Build(QStringLiteral("LAYOUT:XML_MAINWND"));
    ExpectControls(*root, {{"btn_more", "imgbtn"}, {"btn_close", "window"}, {"btn_min", "window"},
                           {"btn_max", "window"}, {"sync_light_dat", "check"},
                           {"statever", "text"}, {"kb_cmb_profile", "combobox"},
                           {"cmb_mainled_light_mode_normal", "combobox"}, {"cmb_custom_index", "combobox"},
                           {"bar_mainled_speed", "sliderbar"}, {"bar_mainled_fgbrightness", "sliderbar"},
                           {"bar_mainled_bgbrightness", "sliderbar"}, {"bar_mainled_speed_parent", "window"},
                           {"bar_mainled_fgbrightness_parent", "window"}, {"bar_mainled_bgbrightness_parent", "window"},
                           {"gp_mainled_direction_parent", "window"}, {"win_color_panel_foreground", "window"},
                           {"win_color_panel_background", "window"}, {"cbimg_macro_record", "cbimg"},
                           {"cbimg_led_effect", "cbimg"}, {"wnd_dir_parent", "window"},
                           {"rdo_dir_vecthorz_parent", "window"}, {"rdo_dir_clock_parent", "window"},
                           {"radio_mainled_dir_left", "window"}, {"radio_mainled_dir_right", "window"},
                           {"radio_mainled_dir_top", "window"}, {"radio_mainled_dir_bottom", "window"},
                           {"btn_kb_restore_factory", "window"}, {"btn_clear_all_mask", "window"}});
    // The tray icon is looked up by number alone, 110, and must be of the shellnotifyicon class.
    SWindow* tray = root->FindChildByID(110);
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->IsClass(QStringLiteral("shellnotifyicon")));
    // Each colour panel container holds its own copy of the panel.
    for (const char* container : {"win_color_panel_foreground", "win_color_panel_background"}) {
        SCOPED_TRACE(container);
        ExpectControls(*root->FindChildByName(QString::fromLatin1(container)),
                       {{"color_panel_pad", "stimage"}, {"color_panel_preview", "window"}, {"color_panel_r", "edit"},
                        {"color_panel_g", "edit"}, {"color_panel_b", "edit"}, {"radio_color_panel_auto", "radio"},
                        {"radio_color_panel_defcol0", "radio"}, {"radio_color_panel_defcol7", "radio"}});
    }
}

TEST_F(ResourceFolderTest, TheMacroEditorHoldsItsControlsAndRowTemplates) {
    const std::unique_ptr<SWindow> root = Build(QStringLiteral("LAYOUT:macro"));
    ExpectControls(*root, {{"tab_macro_mode_selection", "tabctrl2"}, {"macro_group", "listview"},
                           {"macro_items", "mclistview"}, {"text_recording_keys", "text"},
                           {"chk_macro_record", "checkex"}, {"chk_macro_realy_delay", "check"},
                           {"chk_macro_fixed_delay", "check"}, {"chk_macro_no_delay", "check"},
                           {"edit_macro_delay_time", "edit"}, {"edit_macro_repeat_times", "edit"},
                           {"macro_play_mode", "combobox"}, {"edit_single_key", "text"},
                           {"cmb_media_keys", "combobox"}, {"cmb_function_keys", "combobox"},
                           {"btnOK", "window"}, {"btnDelete", "window"}, {"btnCancel", "window"},
                           {"btnMin", "window"}, {"btnRestore", "window"}, {"groupAdd", "window"},
                           {"groupDel", "window"}, {"item_up", "window"}, {"item_down", "window"},
                           {"item_delete", "window"}, {"item_clear", "window"}, {"groupImport", "window"},
                           {"groupExport", "window"}});
    // Row templates are built only when rows are; their XML must name the
    // row controls with the right tags.
    pugi::xml_document document;
    // The layout is loaded again as XML because templates do not exist as windows until rows are
    // created.
    ASSERT_TRUE(SApplication::getSingletonPtr()->LoadXml(document, QStringLiteral("LAYOUT:macro")));
    const auto templateChild = [&](const char* list, const char* name) {
        // The query looks for the element named list, then its template child, then any descendant
        // with the given name. If nothing matches, the node is null, its name reads as empty, and
        // the tag comparisons fail.
        const std::string query = std::string("//*[@name='") + list + "']/template//*[@name='" + name + "']";
        return document.select_node(query.c_str()).node();
    };
    EXPECT_STREQ(templateChild("macro_group", "group_name").name(), "edit");
    for (const char* name : {"key_code", "key_name", "key_state"}) EXPECT_STREQ(templateChild("macro_items", name).name(), "text");
    EXPECT_STREQ(templateChild("macro_items", "key_delay").name(), "editex");
    // The four column elements col1 to col4 must exist in the row template.
    for (int column = 1; column <= 4; ++column) {
        const std::string name = "col" + std::to_string(column);
        EXPECT_TRUE(templateChild("macro_items", name.c_str())) << name;
    }
}

TEST_F(ResourceFolderTest, TheMessageBoxAndEveryNameOfTheTable) {
    const std::unique_ptr<SWindow> box = Build(QStringLiteral("LAYOUT:SYS_XML_MSGBOX"));
    ExpectControls(*box, {{"msgtitle", "window"}, {"msgtext", "window"}, {"msgicon", "window"}, {"btnSwitch", "window"}});

    // Every name of the table is given to a control by some layout.
    std::set<std::string> named;
    const SApplication& app = *SApplication::getSingletonPtr();
    // Names are gathered from every layout resource, whichever window uses it.
    for (const auto& [type, name] : app.ResourceNames()) {
        if (type != "layout") continue;
        pugi::xml_document document;
        ASSERT_TRUE(app.LoadXml(document, type + ":" + name));
        for (const pugi::xpath_node& node : document.select_nodes("//*[@name]")) named.insert(node.node().attribute("name").value());
    }
    for (const auto& [name, id] : ControlNameTable()) {
        // The _name_start entry is skipped by name. Every other table name must be given to some
        // control.
        if (std::string(name) != "_name_start") {
            EXPECT_TRUE(named.count(name)) << name;
        }
    }
}

// The texts a user sees: inner texts and the title, tip and text attributes
// of every layout and menu, and the program's own messages.
TEST_F(ResourceFolderTest, EveryTextHasBothTranslationsAndEverySkinExists) {
    SApplication& app = *SApplication::getSingletonPtr();
    // The set is seeded with messages the program shows from its own code rather than from a
    // layout.
    std::set<QString> texts = {"Connected", "Disconnected", "Start record", "Stop record", "key down", "key up",
                               "replace", "Warning", "Please insert USB device",
                               "Please update to the latest firmware to use", "Failed to start the upgrade exe",
                               "Macros will not be saved: %1 cannot be read (%2). keylume leaves it untouched.",
                               "permission denied", "it is a folder", "it is not a regular file",
                               "too many levels of symbolic links",
                               "it is a symbolic link that belongs to another user",
                               "it is a symbolic link to a file that belongs to another user",
                               "it is keylume's macro library", "it is keylume's config.xml",
                               "it is the virtual keyboard's state file",
                               "The keyboard setup could not be written to %1: %2."};
    std::set<QString> skins;
    for (const auto& [type, name] : app.ResourceNames()) {
        // Only layouts and both menu types are searched for texts and skin names.
        if (type != "layout" && type != "smenu" && type != "smenuex") continue;
        pugi::xml_document document;
        ASSERT_TRUE(app.LoadXml(document, type + ":" + name));
        for (const pugi::xpath_node& found : document.select_nodes("//*")) {
            const pugi::xml_node node = found.node();
            for (const char* attribute : {"title", "tip", "text"}) {
                const QString value = QString::fromUtf8(node.attribute(attribute).value());
                // Values starting with '@' are left out of the text set.
                if (!value.isEmpty() && !value.startsWith('@')) texts.insert(value);
            }
            // Inner text is trimmed so that indentation and line breaks around it do not count.
            const QString inner = QString::fromUtf8(node.text().get()).trimmed();
            if (!inner.isEmpty() && !inner.startsWith('@')) texts.insert(inner);
            for (const pugi::xml_attribute& attribute : node.attributes()) {
                // Attribute names are lower-cased, so "thumbSkin" and "skin" both end in "skin".
                // Names starting with "ani_" also count as skin names.
                const QString attributeName = QString::fromUtf8(attribute.name()).toLower();
                if (attributeName.endsWith("skin") || attributeName.startsWith("ani_"))
                    skins.insert(QString::fromUtf8(attribute.value()));
            }
        }
    }
    for (const QString& skin : skins) EXPECT_NE(app.GetSkin(skin), nullptr) << qPrintable(skin);

    // The names of the default config.xml's keys are shown translated, except
    // key names such as F13 that read the same in every language.
    pugi::xml_document config;
    ASSERT_TRUE(config.load_file(KEYLUME_SOURCE_DIR "/uires/config.xml"));
    // Names such as "F13" match and need no translation. "Fn" does not match, because only digits
    // may follow the F.
    const QRegularExpression sameEverywhere(QStringLiteral("^F[0-9]+$"));
    // Key names come from the children of both the funkey and the combkey sections.
    for (const pugi::xpath_node& key : config.select_nodes("/funkey/*|/combkey/*")) {
        const QString name = QString::fromUtf8(key.node().attribute("name").value());
        if (!sameEverywhere.match(name).hasMatch()) texts.insert(name);
    }

    for (const char* language : {"translator:lang_en", "translator:lang_cn"}) {
        pugi::xml_document document;
        ASSERT_TRUE(app.LoadXml(document, QString::fromLatin1(language)));
        std::set<QString> translated;
        for (const pugi::xpath_node& message : document.select_nodes("//message")) {
            // A message counts as translated only if its translation text is non-empty. It is
            // stored under its source text.
            if (*message.node().child("translation").text().get())
                translated.insert(QString::fromUtf8(message.node().child("source").text().get()));
        }
        // Every collected text must be translated in both languages.
        for (const QString& text : texts) EXPECT_TRUE(translated.count(text)) << language << ": " << qPrintable(text);
    }
    pugi::xml_document chinese;
    ASSERT_TRUE(app.LoadXml(chinese, QStringLiteral("translator:lang_cn")));
    // With the Chinese translation installed, Tr must give the expected Chinese text for
    // "Connected". The translation is removed again before the test ends.
    ASSERT_TRUE(app.InstallTranslation(chinese.document_element()));
    EXPECT_EQ(app.Tr(QStringLiteral("Connected")), QStringLiteral("已连接"));
    app.RemoveTranslation();
}

}  // namespace
