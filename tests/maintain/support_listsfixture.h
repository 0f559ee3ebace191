#pragma once
// A private catalogue for the tests of the lookup lists, image sets, saved criteria and the
// find dialog: a sandbox of drives and settings, the program directory C:\PROG\ with the
// shipped tables behind the alias, and the work directory C:\QVTEMP\ with the criteria tables.
#include "support/drivesandbox.h"

#include "platform/db/cursor.h"
#include "platform/ui/scriptedui.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace liststest {

class ListsCatalogue {
public:
    ListsCatalogue();
    ~ListsCatalogue();

    qv::test::DriveSandbox& drives() { return drives_; }
    static QString programDir() { return QStringLiteral("C:\\PROG\\"); }
    static QString workDir() { return QStringLiteral("C:\\QVTEMP\\"); }
    // A shipped table through the alias, a work table by its path.
    static QString shipped(const QString& name) { return QStringLiteral(":QUORVELLA:") + name; }
    static QString work(const QString& name) { return workDir() + name; }

    // Appends one row; fields not named stay blank.
    static void addRow(const QString& table, const QVariantMap& values);
    // Every row of the table in its primary order, each as the values of the fields named.
    static QList<QVariantList> rows(const QString& table, const QStringList& fields);
    // The values of one field over every row, in primary order.
    static QStringList column(const QString& table, const QString& field);
    static qint64 count(const QString& table);

private:
    qv::test::DriveSandbox drives_;
};

} // namespace liststest
