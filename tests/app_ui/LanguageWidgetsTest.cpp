/*
 * Checks that a language file's texts reach a dialog's controls and that the language menu lists,
 * checks and switches languages. The fixture gives each test a temporary folder with a Language
 * subfolder; a test writes its .ini files there first, then loads a language or builds a menu from
 * the same context. That context is shared state: triggering a menu item changes both the loaded
 * texts and the stored setting, and the tests read both back through it.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "app/widgets/DialogTexts.h"
#include "app/widgets/LanguageMenu.h"
#include "fixtures/AppTestSupport.h"
#include "fixtures/TestSupport.h"
#include "fixtures/WidgetTestSupport.h"

using testsupport::WriteFile;

namespace {

struct LanguageUi : ::testing::Test, testsupport::TempAppContext {
    void SetUp() override {
        testsupport::EnsureApplication();
        std::filesystem::create_directories(dir / "Language");
    }
    // An empty name still writes the "Language=" line, which is how a test makes a file that has
    // the key but no value.
    void AddLanguage(const std::string& file, const std::string& name, const std::string& strings) {
        WriteFile(dir / "Language" / file,
                  "[Setting]\nLanguage=" + name + "\n[String]\n" + strings);
    }
};

}  // namespace

TEST_F(LanguageUi, ApplyDialogTextsSetsTitleAndControlsThatHaveTexts) {
    // Keys are built from the dialog number and the control id, so IDD216_1039 is for control 1039
    // of dialog 216. The file holds a backslash and an n in "Line\\nbreak", which must come out as
    // a real line break. 1049 has a key but no text.
    AddLanguage("t.ini", "T",
                "IDD216_Title=Réglages\nIDD216_1=Valider\nIDD216_1039=Line\\nbreak\n"
                "IDD216_1114=Miroir\nIDD216_1049=\nIDD216_1051=Chemin\n");
    ctx.GetLanguage().LoadLanguage("T");

    QDialog dialog;
    dialog.setWindowTitle("designed");
    auto* ok = new QPushButton("OK", &dialog);
    auto* check = new QCheckBox("designed", &dialog);
    auto* group = new QGroupBox("designed", &dialog);
    auto* empty = new QLabel("designed", &dialog);
    auto* missing = new QLabel("designed", &dialog);
    auto* no_id = new QLabel("designed", &dialog);
    auto* nested = new QLabel("designed", group);  // grandchildren count too
    SetControlId(ok, 1);
    SetControlId(check, 1039);
    SetControlId(group, 1114);
    SetControlId(empty, 1049);
    // No key exists for 4242, so this label covers an absent text, while 1049 covers an empty one;
    // both keep the designed text.
    SetControlId(missing, 4242);
    SetControlId(nested, 1051);
    ApplyDialogTexts(&dialog, 216, ctx.GetLanguage());

    EXPECT_EQ(dialog.windowTitle(), "Réglages");
    EXPECT_EQ(ok->text(), "Valider");
    EXPECT_EQ(check->text(), "Line\nbreak");
    EXPECT_EQ(group->title(), "Miroir");
    EXPECT_EQ(empty->text(), "designed");
    EXPECT_EQ(missing->text(), "designed");
    EXPECT_EQ(no_id->text(), "designed");
    EXPECT_EQ(nested->text(), "Chemin");
    EXPECT_EQ(ControlId(no_id), -1);

    // A dialog without a title key keeps its title.
    ApplyDialogTexts(&dialog, 999, ctx.GetLanguage());
    EXPECT_EQ(dialog.windowTitle(), "Réglages");
}

TEST_F(LanguageUi, MenuListsNamedFilesChecksTheStoredOneAndSwitches) {
    AddLanguage("a.ini", "Alpha", "IDS_X=alpha\n");
    AddLanguage("b.ini", "", "");  // no name: no item
    AddLanguage("c.ini", "Beta & Co", "IDS_X=beta\n");
    WriteFile(dir / "setting.ini", "[Setting]\nLanguage=Alpha\n");
    ctx.GetLanguage().LoadLanguage();

    LanguageMenu menu(ctx, "Language");
    QList<QAction*> items = menu.actions();
    // Fatal, because the lines below index both items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->data().toString(), "Alpha");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());

    QSignalSpy changed(&menu, &LanguageMenu::LanguageChanged);
    // One trigger must do it all: emit the signal once, move the check mark, load the new texts
    // and store the name with its ampersand intact.
    items[1]->trigger();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(ctx.GetLanguage().GetText("IDS_X"), "beta");
    EXPECT_EQ(ctx.GetSettings().Get(setting::kLanguage), "Beta & Co");
}

TEST_F(LanguageUi, MenuHoldsAtMostOneHundredItems) {
    // Five files more than the hundred in the test's name. Starting at 1000 keeps the numbers four
    // digits wide, so sorting by file name equals counting order and L0 comes first.
    for (int i = 0; i < 105; ++i)
        AddLanguage("l" + std::to_string(1000 + i) + ".ini", "L" + std::to_string(i), "");
    LanguageMenu menu(ctx, "Language");
    EXPECT_EQ(menu.actions().size(), kMaxLanguageMenuItems);
    EXPECT_EQ(menu.actions().front()->data().toString(), "L0");
}
