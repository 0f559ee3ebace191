// A user's first day: the first start of a new installation, a new album made through its
// dialog, and real photographs added from files through Qt's own file dialog.
#include "support_endtoend.h"

#include "core/catalogtables.h"
#include "main/mainform.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qv::e2e;

TEST(FirstDay, TheFirstStartPreparesTheInstallationAndASecondStartKeepsIt) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded())
        << program.ui().texts().join(" | ").toStdString();
    EXPECT_TRUE(program.ui().messages().isEmpty())
        << program.ui().texts().join(" | ").toStdString();
    EXPECT_EQ(program.main()->ProgramDir(), programDir());
    const QList<QVariantMap> albums = rows(programDir() + LkAlbumTableName);
    QStringList names;
    for (const QVariantMap& album : albums)
        names << album.value("Album").toString();
    EXPECT_TRUE(names.contains("IMAGE POOL"));
    EXPECT_TRUE(names.contains("DEMO ALBUM"));
    for (const QVariantMap& album : albums)
        EXPECT_EQ(album.value("Location").toString(), programDir());

    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded());
    EXPECT_EQ(rows(programDir() + LkAlbumTableName), albums);
}
