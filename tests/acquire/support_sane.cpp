/*
 * Writes dll.conf and test.conf into a temporary directory that lives as long as the process. The
 * static initialiser runs only on the first call, so later calls ignore their testConf.
 */
#include "support_sane.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace acquiretest {

QString saneTestConfigDir(const QByteArray& testConf) {
    static QTemporaryDir dir;
    static const bool written = [&] {
        QFile dll(dir.filePath("dll.conf"));
        QFile test(dir.filePath("test.conf"));
        return dll.open(QIODevice::WriteOnly) && dll.write("test\n") > 0 &&
               test.open(QIODevice::WriteOnly) && test.write(testConf) == testConf.size();
    }();
    EXPECT_TRUE(written);
    return dir.path();
}

} // namespace acquiretest
