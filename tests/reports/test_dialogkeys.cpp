// Return in an edit whose value a report dialog checks (a margin, the number of copies) checks
// the value there and goes no further: the dialog's default button, Setup, is not pressed, no
// printer set-up opens and the dialog stays open with the focus in the edit.
#include "reports/cdform.h"
#include "reports/detlform.h"
#include "reports/fourform.h"
#include "reports/oneform.h"
#include "reports/thmbform.h"

#include "platform/report/printerdevice.h"
#include "support_album.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

namespace {

// Pairs an edit with the text it must show once "3" has been typed and checked. Margin edits come
// back as " 3.00", a leading space and two decimals, while the copies edit keeps "3" as typed.
struct CheckedField {
    QLineEdit* edit;
    QString shown; // what the edit shows once "3" has been checked
};

// The make function builds a fresh dialog for each case. The fields function is handed that same
// dialog and casts it back to its form class to reach the edits, so both functions of a case must
// name the same form class.
struct KeyDialog {
    const char* name;
    std::function<std::shared_ptr<QDialog>()> make;
    std::function<QList<CheckedField>(QDialog&)> fields;
};

// Takes the list of margin edits by value and appends the printer group's copies edit, which must
// show "3". Every dialog gets this field, including those with no margins, which pass an empty
// list.
QList<CheckedField> withCopies(PrinterGroup* group, QList<CheckedField> margins) {
    margins.append({group->NumCopiesTxt, QStringLiteral("3")});
    return margins;
}

} // namespace

TEST(ReturnKey, ChecksTheEditAndGoesNoFurther) {
    DriveSandbox sandbox;
    qv::ui::ScriptedUi ui;
    const auto printer = qv::test::installA4Printer();
    ReportAlbum tables(sandbox);
    const QString id = tables.addAlbum(QStringLiteral("Keys"));
    tables.addImage(id, ImageEntry{1, 400, 300});
    int setups = 0;
    // Counts set-up calls instead of opening a printer dialog. A Return that reached the default
    // Setup button would raise this count above zero.
    setPrinterSetupFunction([&](PrinterDevice&, QWidget*) {
        ++setups;
        return false;
    });
    const QString albums = tables.albumTable(), photos = tables.photoTable();
    const QString margin = QStringLiteral(" 3.00");
    const KeyDialog dialogs[] = {
        {"one per page",
         [&] { return std::make_shared<TOneForm>(albums, photos, false, QString(), 0); },
         [&](QDialog& d) {
             auto& f = static_cast<TOneForm&>(d);
             QList<CheckedField> fields;
             for (QLineEdit* e : {f.TopMargPort, f.BotMargPort, f.LeftmargPort, f.RightMargPort,
                                  f.TopMargLand, f.BotMargLand, f.Leftmargland, f.RightMargland})
                 fields.append({e, margin});
             return withCopies(f.Printer, fields);
         }},
        {"up to four", [&] { return std::make_shared<TFourForm>(albums, photos); },
         [&](QDialog& d) {
             auto& f = static_cast<TFourForm&>(d);
             QList<CheckedField> fields;
             for (QLineEdit* e : {f.TopMargTxt, f.BotMargTxt, f.LeftMargTxt, f.RightMargTxt})
                 fields.append({e, margin});
             return withCopies(f.Printer, fields);
         }},
        {"thumbnail sheets", [&] { return std::make_shared<TThmbForm>(albums, photos); },
         [](QDialog& d) { return withCopies(static_cast<TThmbForm&>(d).Printer, {}); }},
        {"image information", [&] { return std::make_shared<TDetlForm>(albums, photos); },
         [](QDialog& d) { return withCopies(static_cast<TDetlForm&>(d).Printer, {}); }},
        {"CD inserts", [] { return std::make_shared<TCDForm>(QStringLiteral("Keys")); },
         [](QDialog& d) { return withCopies(static_cast<TCDForm&>(d).Printer, {}); }},
    };
    // Each dialog is shown and made the active window before any keys are sent. hasFocus only
    // holds for a widget in the active window, so the focus check depends on this.
    for (const KeyDialog& c : dialogs) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.make();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (const CheckedField& field : c.fields(*dialog)) {
            SCOPED_TRACE(field.edit->objectName().toStdString() + " " +
                         field.edit->text().toStdString());
            // The click puts the focus in the edit, and Ctrl+A selects its text so that "3"
            // replaces it rather than being appended. For example, " 2.50" becomes "3" before
            // Return is pressed.
            QTest::mouseClick(field.edit, Qt::LeftButton);
            QTest::keyClick(field.edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field.edit, QStringLiteral("3"));
            QTest::keyClick(field.edit, Qt::Key_Return);
            QCoreApplication::processEvents(); // a check may run once the key is delivered
            EXPECT_EQ(field.edit->text(), field.shown);
            EXPECT_EQ(setups, 0);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(field.edit->hasFocus());
        }
        // The dialog raised no message box for any of its fields, so "3" passed every check.
        EXPECT_EQ(ui.texts(), QStringList{});
    }
    // Clears the global hook and printer, so later tests never call this lambda, which captures
    // the local counter by reference.
    setPrinterSetupFunction(nullptr);
    setCurrentPrinter(nullptr);
}
