#include "main/imageset.h"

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
    def.fields = {qv::db::field(QStringLiteral("Album ID"), QStringLiteral("A8")),
                  qv::db::field(QStringLiteral("Picture Number"), QStringLiteral("I"))};
    def.indexes = {qv::db::primaryKey(QStringLiteral("Album ID;Picture Number"),
                                      QStringLiteral("PrimaryIndex"))};
    return def;
}

} // namespace

bool LoadImageSet(TResultForm* form, int setNumber, QString& albumTablePath,
                  QString& imageTablePath) {
    return LoadImageSetInto(form->MainForm()->WorkDir(), setNumber, albumTablePath, imageTablePath);
}

bool LoadImageSetInto(const QString& workDir, int setNumber, QString& albumTablePath,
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
                answer.beginBatch();
                do {
                    if (members.value(QStringLiteral("Image Set Number")).toInt() != setNumber)
                        break;
                    answer.append();
                    answer.setValue(QStringLiteral("Album ID"),
                                    members.value(QStringLiteral("Album ID")));
                    answer.setValue(QStringLiteral("Picture Number"),
                                    members.value(QStringLiteral("Image Number")));
                    answer.post();
                } while (members.next());
                answer.commitBatch();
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
