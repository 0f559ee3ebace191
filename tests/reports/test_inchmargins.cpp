// The margins of the report dialogs in inch mode: the edits show two decimals of inches, so a
// margin is taken from its edit only when the user typed another value; a margin left alone
// goes through validations and Save Settings with its stored centimetres unchanged.
#include "platform/win/settings.h"
#include "reports/fourform.h"
#include "reports/oneform.h"
#include "support_album.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using qv::test::DriveSandbox;

namespace {

struct MarginEdit {
    QLineEdit* edit;
    const char* section;
    const char* value;
};

// One dialog with margins: how it is made, its margin edits with where each is stored, its
// Save Settings button and a tick box whose click revalidates the margins (or none).
struct MarginDialog {
    const char* name;
    std::function<std::shared_ptr<QDialog>()> make;
    std::function<QList<MarginEdit>(QDialog&)> edits;
    std::function<QPushButton*(QDialog&)> save;
    std::function<QCheckBox*(QDialog&)> revalidating;
};

QList<MarginDialog> marginDialogs() {
    const QString albums = QStringLiteral("D:\\TABLES\\LKALBUM.DB");
    const QString photos = QStringLiteral("D:\\TABLES\\FOTOINFO.DB");
    return {
        {"one per page",
         [=] { return std::make_shared<TOneForm>(albums, photos, false, QString(), 0); },
         [](QDialog& d) {
             auto& f = static_cast<TOneForm&>(d);
             return QList<MarginEdit>{
                 {f.TopMargPort, "Margins Portrait", "Top"},
                 {f.BotMargPort, "Margins Portrait", "Bottom"},
                 {f.LeftmargPort, "Margins Portrait", "Left"},
                 {f.RightMargPort, "Margins Portrait", "Right"},
                 {f.TopMargLand, "Margins Landscape", "Top"},
                 {f.BotMargLand, "Margins Landscape", "Bottom"},
                 {f.Leftmargland, "Margins Landscape", "Left"},
                 {f.RightMargland, "Margins Landscape", "Right"},
             };
         },
         [](QDialog& d) { return static_cast<TOneForm&>(d).Button1; },
         [](QDialog& d) { return static_cast<TOneForm&>(d).NumberReqd; }},
        {"up to four", [=] { return std::make_shared<TFourForm>(albums, photos); },
         [](QDialog& d) {
             auto& f = static_cast<TFourForm&>(d);
             return QList<MarginEdit>{
                 {f.TopMargTxt, "Margins4pp", "Top"},
                 {f.BotMargTxt, "Margins4pp", "Bottom"},
                 {f.LeftMargTxt, "Margins4pp", "Left"},
                 {f.RightMargTxt, "Margins4pp", "Right"},
             };
         },
         [](QDialog& d) { return static_cast<TFourForm&>(d).SaveButton; },
         [](QDialog&) { return nullptr; }},
    };
}

// Stored margins (top, bottom, left, right; the landscape set after the portrait one) that
// the rules keep on an A4 page, each of whose inch texts reads back as other centimetres:
// 2.50 shows 0.98, which is 2.49; 1.03 shows 0.41 (1.04); 0.42 shows 0.17 (0.43).
const char* const kStored[] = {" 2.50", " 2.50", " 0.42", " 1.03",
                               " 1.03", " 1.03", " 0.42", " 2.50"};

QString stored(const MarginEdit& e) {
    return qv::win::readSetting(QString::fromLatin1(e.section), QString::fromLatin1(e.value));
}

// The user clicks into the edit, replaces its text and leaves it with Tab.
void typeAndLeave(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace

TEST(InchMargins, MarginsTheUserLeftAloneKeepTheirStoredValuesThroughASave) {
    DriveSandbox sandbox;
    qv::ui::ScriptedUi ui;
    const auto printer = qv::test::installA4Printer();
    qv::win::writeSetting(QStringLiteral("Main"), QStringLiteral("Metric"), QStringLiteral("0"));
    for (const MarginDialog& c : marginDialogs()) {
        SCOPED_TRACE(c.name);
        {
            // The stored margins go in before the dialog reads them.
            const auto probe = c.make();
            const QList<MarginEdit> edits = c.edits(*probe);
            for (int i = 0; i < edits.size(); ++i)
                qv::win::writeSetting(QString::fromLatin1(edits[i].section),
                                      QString::fromLatin1(edits[i].value),
                                      QString::fromLatin1(kStored[i]));
        }
        const auto dialog = c.make();
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        const QList<MarginEdit> edits = c.edits(*dialog);
        EXPECT_EQ(edits[0].edit->text(), QStringLiteral(" 0.98"));
        // One margin typed anew, one retyped as it was shown, each left with Tab; a tick box
        // clicked on and off where the dialog revalidates on it.
        typeAndLeave(edits[0].edit, QStringLiteral("1"));
        typeAndLeave(edits[1].edit, edits[1].edit->text().trimmed());
        if (QCheckBox* box = c.revalidating(*dialog)) {
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QTest::mouseClick(c.save(*dialog), Qt::LeftButton);
        EXPECT_EQ(ui.texts(), QStringList{});
        EXPECT_EQ(stored(edits[0]), QStringLiteral(" 2.54")); // 1 inch
        EXPECT_EQ(edits[0].edit->text(), QStringLiteral(" 1.00"));
        for (int i = 1; i < edits.size(); ++i)
            EXPECT_EQ(stored(edits[i]), QString::fromLatin1(kStored[i]))
                << edits[i].section << " " << edits[i].value;
        dialog->close();
    }
    qv::report::setCurrentPrinter(nullptr);
}
