/*
 * Checks the maintenance commands under fault injection and names their test cases. The catalogue
 * is read before the command runs. forEachFault then reruns the command with a store failure at
 * each step in turn. After each run, the messages the scripted UI recorded are sorted, with
 * questions set apart.
 */
#include "support_units.h"

#include "support/unitfaults.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace unitstest {

int ExpectEachFailureChangesNothing(const char* what, qv::ui::ScriptedUi& ui,
                                    const std::function<QStringList()>& catalogue,
                                    const std::function<void()>& command,
                                    const QStringList& ownTexts) {
    const QStringList before = catalogue();
    // This callback runs after each failed run. Confirmations are left out, so only the error
    // boxes are counted.
    const int steps = qv::test::forEachFault(command, [&](int step) {
        EXPECT_EQ(catalogue(), before) << what << ", failure at step " << step;
        QStringList failures;
        for (const qv::ui::MessageRequest& m : ui.messages()) {
            if (m.kind != qv::ui::MsgKind::Confirmation)
                failures << m.text;
        }
        ASSERT_EQ(failures.size(), 1)
            << what << ", failure at step " << step << ": " << failures.join(" | ").toStdString();
        EXPECT_TRUE(ownTexts.contains(failures.first()) ||
                    failures.first().startsWith(QStringLiteral("Disk full.")))
            << what << ", failure at step " << step << ": " << failures.first().toStdString();
    });
    // Requires more than two steps, so a command that writes only once or twice fails the check.
    EXPECT_GT(steps, 2) << what;
    for (const qv::ui::MessageRequest& m : ui.messages())
        EXPECT_EQ(m.kind, qv::ui::MsgKind::Confirmation) << what << ": " << m.text.toStdString();
    EXPECT_NE(catalogue(), before) << what;
    return steps;
}

std::string CaseName(const char* what) {
    QString name = QString::fromLatin1(what);
    // Each character other than an ASCII letter or digit becomes an underscore, so "new album, D:"
    // gives "new_album__D_".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return name.toStdString();
}

} // namespace unitstest
