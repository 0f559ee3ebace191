// The browser's tag commands: tagging and untagging the current image, every image of the
// album or every tag of the catalogue, and saving the tagged images as an image set.
#include "core/fieldnames.h"
#include "main/imagesetcalls.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"

using qv::data::Dataset;

void TShowForm::Tag2Click() {
    if (!Table2->isOpen() || !Table2->hasRecord())
        return;
    SetImageTagged(true);
}

void TShowForm::Untag1Click() {
    if (!Table2->isOpen() || !Table2->hasRecord())
        return;
    SetImageTagged(false);
}

namespace {

// Walks the album's images from the first, tagging or untagging each, and returns to the first.
// The whole walk is one unit of work: on a failure no image's tag has changed.
void tagEveryImage(Dataset* images, Dataset* tags, bool tagged) {
    if (!images->isOpen() || !tags->isOpen() || images->isEmpty())
        return;
    qv::ui::HourglassCursor busy;
    images->first();
    try {
        qv::db::UnitOfWork unit;
        do {
            if (tagged && !tags->hasRecord()) {
                tags->append();
                tags->setValue(PositionField, images->value(PositionField));
                tags->post();
            } else if (!tagged && tags->hasRecord()) {
                tags->deleteRecord();
            }
        } while (images->next());
        unit.commit();
    } catch (const qv::db::DbError& e) {
        tags->cancel();
        try {
            tags->refresh();
        } catch (const qv::db::DbError&) {
        }
        qv::ui::showError(e.text());
    }
    images->first();
}

} // namespace

void TShowForm::TagAllImages1Click() {
    PostPendingEdits();
    tagEveryImage(Table2, TagTable, true);
    ShowTagState();
}

void TShowForm::UntagAllImages1Click() {
    PostPendingEdits();
    tagEveryImage(Table2, TagTable, false);
    ShowTagState();
}

void TShowForm::UntagAll1Click() {
    const QString workDir = FMainForm ? FMainForm->WorkDir() : QString();
    TagTable->close();
    try {
        qv::db::emptyTable(workDir + TaggedTableName);
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot empty the Tagged table."), true);
    }
    try {
        TagTable->open();
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the table ") + TagTable->tableName() +
                              QStringLiteral("."),
                          true);
    }
    try {
        if (TagTable->isOpen())
            TagTable->refresh();
        if (Table2->isOpen())
            Table2->refresh();
    } catch (const qv::db::DbError&) {
    }
    const QSignalBlocker quiet(TaggedBox);
    TaggedBox->setChecked(false);
}

void TShowForm::SaveTagstoSet1Click() {
    PostPendingEdits();
    const QString workDir = FMainForm ? FMainForm->WorkDir() : QString();
    // The views stay still while the library reads the tags; they follow their tables again
    // afterwards whatever the library did.
    for (Dataset* t : {Table1, Table2, Table3})
        t->disableControls();
    struct Unfreeze {
        QList<Dataset*> tables;
        ~Unfreeze() {
            for (Dataset* t : tables)
                t->enableControls();
        }
    } unfreeze{{Table1, Table2, Table3}};
    CallShowSaveImgSet(workDir + TaggedTableName);
}
