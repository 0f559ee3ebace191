#include "main/imageset.h"

#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/resultform.h"
#include "main/selection.h"

#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/messagebox.h"

namespace {

const QString AnswerName = QStringLiteral("ANSWER.DB");

void errorBox(const QString& text) {
    qv::ui::showError(text, true);
}

// ANSWER.DB as a set load writes it: one row per member, keyed on the image.
qv::db::TableDef answerDefinition() {
    qv::db::TableDef def;
    def.fields = {qv::db::field(AlbumIdField, QStringLiteral("A8")),
                  qv::db::field(PictureNumberField, QStringLiteral("I"))};
    def.indexes = {qv::db::primaryKey(QStringLiteral("Album ID;Picture Number"),
                                      QStringLiteral("PrimaryIndex"))};
    return def;
}

bool rebuildForSet(const QString& workDir, int setNumber, QString& albumTablePath,
                   QString& imageTablePath);

// The work tables a load rebuilds, kept aside under other names while it runs, so that a load
// that fails on the way leaves them as they were. (The sub-set's image table takes its indexes
// after its rows, which the store cannot do inside a unit of work; so the load is made whole
// by these file steps instead.) A table that was not there before is not there after a
// failure either.
class KeptWorkTables {
public:
    explicit KeptWorkTables(const QString& workDir) {
        const QString names[][2] = {{AnswerName, QStringLiteral("PRVANSWR.DB")},
                                    {QStringLiteral("QRYALBUM.DB"), QStringLiteral("PRVALBUM.DB")},
                                    {QStringLiteral("QRYFOTO.DB"), QStringLiteral("PRVFOTO.DB")}};
        try {
            for (const auto& [name, aside] : names) {
                Kept kept{workDir + name, workDir + aside, false};
                if (qv::db::tableExists(kept.aside))
                    qv::db::deleteTable(kept.aside);
                if (qv::db::tableExists(kept.name)) {
                    qv::db::renameTable(kept.name, kept.aside);
                    kept.moved = true;
                }
                kept_.append(kept);
            }
        } catch (const qv::db::DbError& e) {
            // Without its copies the load could not be undone: it does not begin.
            restore();
            qv::ui::showError(e.text());
            ready_ = false;
        }
    }
    bool ready() const { return ready_; }
    // After a failed load: the tables as they were.
    void restore() {
        for (const Kept& kept : kept_) {
            try {
                if (qv::db::tableExists(kept.name))
                    qv::db::deleteTable(kept.name);
                if (kept.moved)
                    qv::db::renameTable(kept.aside, kept.name);
            } catch (const qv::db::DbError&) {
            }
        }
        kept_.clear();
    }
    // After a successful load the copies are not needed.
    void discard() {
        for (const Kept& kept : kept_) {
            try {
                if (kept.moved)
                    qv::db::deleteTable(kept.aside);
            } catch (const qv::db::DbError&) {
            }
        }
        kept_.clear();
    }

private:
    struct Kept {
        QString name;
        QString aside;
        bool moved;
    };
    QList<Kept> kept_;
    bool ready_ = true;
};

} // namespace

bool LoadImageSet(TResultForm* form, int setNumber, QString& albumTablePath,
                  QString& imageTablePath) {
    return LoadImageSetInto(form->MainForm()->WorkDir(), setNumber, albumTablePath, imageTablePath);
}

bool LoadImageSetInto(const QString& workDir, int setNumber, QString& albumTablePath,
                      QString& imageTablePath) {
    KeptWorkTables kept(workDir);
    if (!kept.ready())
        return false;
    QString albums = albumTablePath;
    QString images = imageTablePath;
    if (!rebuildForSet(workDir, setNumber, albums, images)) {
        kept.restore();
        return false;
    }
    kept.discard();
    albumTablePath = albums;
    imageTablePath = images;
    return true;
}

namespace {

bool rebuildForSet(const QString& workDir, int setNumber, QString& albumTablePath,
                   QString& imageTablePath) {
    const QString answerPath = workDir + AnswerName;
    try {
        qv::db::createTable(answerPath, answerDefinition());
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Cannot create table variables."));
        return false;
    }

    {
        qv::db::Cursor members;
        qv::db::Cursor answer;
        try {
            members.open(QStringLiteral(":QUORVELLA:") + ImgSetsTableName);
            answer.open(answerPath);
        } catch (const qv::db::DbError&) {
            errorBox(QStringLiteral("Cannot open tables for an Image Set."));
            return false;
        }
        try {
            // The members' key leads with the set number: they follow one another.
            if (members.findKey({setNumber})) {
                do {
                    if (members.value(QStringLiteral("Image Set Number")).toInt() != setNumber)
                        break;
                    answer.append();
                    answer.setValue(AlbumIdField, members.value(AlbumIdField));
                    answer.setValue(PictureNumberField, members.value(ImageNumberField));
                    answer.post();
                } while (members.next());
            }
        } catch (const qv::db::DbError& e) {
            // Not one of the load's own failures: the engine's report, as any unhandled error.
            qv::ui::showError(e.text());
            return false;
        }
    }

    albumTablePath = answerPath;
    imageTablePath = answerPath;
    if (!BuildAlbumResult(albumTablePath, false, {}, workDir))
        return false;
    return BuildPhotoResult(imageTablePath, workDir);
}

} // namespace
