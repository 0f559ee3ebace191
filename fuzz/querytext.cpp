// Fuzz target: the query-by-example interpreter over query texts. The input is the text, one
// line per input line; it runs over a small catalogue (the image table and categories under
// the alias QUORVELLA, criteria tables under the alias WORK) with its answer :WORK:ANSWER.DB,
// named as the catalogue names its tables (never by a path of this machine). The catalogue is put
// back as it was before each run, and no table outside the scratch directory can be named.
//
// Checks besides crashes: only the store's own errors leave it, and they never carry the
// engine's words or a path of this machine; a table that a query inserted into stays whole.
#include "fuzz/fuzzsupport.h"
#include "platform/db/qbe/qbequery.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "tests/platform/db/qbe/support_qbefixture.h"

#include <QDirIterator>
#include <QFile>
#include <exception>
#include <memory>
#include <sqlite3.h>

using namespace qv::db;

namespace {

struct World {
    std::unique_ptr<qbetest::Catalogue> catalogue;
    QString pristine;
};

World& world() {
    static World w;
    return w;
}

void copyTree(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            qv::fuzz::fault("cannot copy the catalogue", target);
    }
}

QString catalogueRoot() {
    return QDir::cleanPath(world().catalogue->program() + QStringLiteral("/.."));
}

// Puts the catalogue back as it was made; relative names are taken in its work directory.
void restoreCatalogue() {
    copyTree(world().pristine, catalogueRoot());
    QDir::setCurrent(world().catalogue->work());
}

bool wholeTable(const QString& file) {
    sqlite3* db = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        whole = sqlite3_step(stmt) == SQLITE_ROW &&
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString scratch = qv::fuzz::scratchDirectory();
    qputenv("TMPDIR", QFile::encodeName(scratch));
    World& w = world();
    w.catalogue = std::make_unique<qbetest::Catalogue>();
    if (!w.catalogue->ok())
        qv::fuzz::fault("no catalogue");
    Session::instance().addAlias(QStringLiteral("WORK"), w.catalogue->work());
    qbetest::makeTable(w.catalogue->work() + QStringLiteral("QALBUM.DB"),
                       {"Album:A30", "Positions:A255", "Album ID:A8"}, "Album",
                       {{"Seaside", QVariant(), "AAAAAABA"}, {"Town", "1,3", "AAAAAABB"}});
    qbetest::makeTable(w.catalogue->work() + QStringLiteral("QCATEGOR.DB"), {"Category:A30"},
                       "Category", {{"Nature"}, {"Family"}});
    qbetest::makeTable(w.catalogue->work() + QStringLiteral("RESULT.DB"),
                       {"Album ID:A8", "Picture Number:I"}, "Album ID;Picture Number",
                       {{"AAAAAABA", 1}});
    w.pristine = scratch + QStringLiteral("/pristine");
    copyTree(catalogueRoot(), w.pristine);
    // A table named anywhere else (a path in the text) is refused before it is opened.
    // A control character is refused as the drive map refuses it.
    setPathTranslator([scratch](const QString& path) {
        for (const QChar c : path) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                throw DbError(FileError, QStringLiteral("The table's name holds a control "
                                                        "character."));
        }
        const QString native = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!native.startsWith(scratch + QLatin1Char('/')) ||
            native.startsWith(world().pristine + QLatin1Char('/')))
            throw DbError(FileError, QStringLiteral("The table lies outside the catalogue."));
        return native;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    World& w = world();
    restoreCatalogue();
    const QStringList lines = qv::fuzz::inputText(data, size).split(QLatin1Char('\n'));
    try {
        const qbe::QueryOutcome outcome = qbe::runQuery(lines, QStringLiteral(":WORK:ANSWER.DB"));
        if (outcome.inserted) {
            QDirIterator it(catalogueRoot(), {QStringLiteral("*.DB")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString table = it.next();
                if (!wholeTable(table))
                    qv::fuzz::fault("a query left a table damaged", table);
            }
        }
    } catch (const DbError& error) {
        qv::fuzz::checkErrorText(error, input);
    } catch (const std::exception& error) {
        qv::fuzz::fault("an error that is not the store's", QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
