#pragma once
// Fault injection over whole catalogues: the state of every table under some directories, and a
// driver that runs a command with a failure injected at each of its store steps in turn.
//
//     const qv::test::CatalogueState before = qv::test::catalogueState({dir});
//     qv::test::forEachFault(
//         [&] { runTheCommand(); },           // returns normally whether or not it failed
//         [&](int step) {                      // after a run whose step `step` failed
//             EXPECT_EQ(qv::test::catalogueState({dir}), before) << "step " << step;
//         });
//
// The command runs once per step until a run takes no failure; the driver returns how many
// steps that run took. Commands that report a failure in a message box are expected to catch
// it themselves; a DbError escaping the command counts as reported.
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace qv::test {

// Each table's records as text lines in primary-key order (blobs by their hash), and the names
// of the other files under the directories.
struct CatalogueState {
    QStringList lines;
    bool operator==(const CatalogueState&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const CatalogueState& state) {
        return out << state.lines.join(u'\n').toStdString();
    }
};

// tableName gives the name the store opens a table file by (tests with a drive map pass
// qv::win::toDrivePath); by default the file's own path.
inline CatalogueState catalogueState(
    const QStringList& directories,
    const std::function<QString(const QString&)>& tableName = [](const QString& file) {
        return file;
    }) {
    CatalogueState state;
    for (const QString& directory : directories) {
        QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : files) {
            const QString name = QDir(directory).relativeFilePath(file);
            if (name.endsWith(u"-journal") || name.contains(u"/unit-"))
                continue;
            if (!file.endsWith(u".DB", Qt::CaseInsensitive)) {
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                state.lines << name + QStringLiteral(" file ") +
                                   QString::fromLatin1(
                                       QCryptographicHash::hash(f.readAll(),
                                                                QCryptographicHash::Md5)
                                           .toHex());
                continue;
            }
            try {
                qv::db::Cursor c(tableName(file));
                for (c.first(); !c.eof(); c.next()) {
                    QStringList values;
                    for (int i = 0; i < c.fieldCount(); ++i) {
                        const QVariant v = c.value(i);
                        values << (v.typeId() == QMetaType::QByteArray
                                       ? QString::fromLatin1(
                                             QCryptographicHash::hash(v.toByteArray(),
                                                                      QCryptographicHash::Md5)
                                                 .toHex())
                                       : v.toString());
                    }
                    state.lines << name + QStringLiteral(": ") + values.join(u'|');
                }
                state.lines << name + QStringLiteral(" (%1 records)").arg(c.recordCount());
            } catch (const qv::db::DbError& error) {
                state.lines << name + QStringLiteral(" unreadable: ") + error.text();
            }
        }
    }
    return state;
}

// Runs the command with a failure at step 1, 2, ... of the store until a run completes without
// reaching the failure; after each failed run calls check(step). Returns the steps of the run
// that completed.
inline int forEachFault(const std::function<void()>& command,
                        const std::function<void(int)>& check, int limit = 2000) {
    for (int step = 1; step <= limit; ++step) {
        qv::db::injectFault(step);
        bool escaped = false;
        try {
            command();
        } catch (const qv::db::DbError&) {
            escaped = true;
        }
        const int taken = qv::db::stepsTaken();
        qv::db::injectFault(0);
        EXPECT_FALSE(qv::db::UnitOfWork::active()) << "a unit left open at step " << step;
        if (taken < step && !escaped)
            return taken; // the failure was never reached: the command ran whole
        check(step);
    }
    ADD_FAILURE() << "the command never completed within " << limit << " steps";
    return limit;
}

} // namespace qv::test
