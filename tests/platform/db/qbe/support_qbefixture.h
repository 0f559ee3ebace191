#pragma once
// A small catalogue for the query tests: the image table, categories and the criteria tables,
// made in a temporary directory, with the alias "QUORVELLA" on its program directory.

#include "platform/db/fielddefs.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

namespace qbetest {

// Lines of a query text, built block by block as the catalogue's selection stages build them.
class QueryText {
public:
    QueryText();
    QueryText& add(const QString& table, const QString& field, const QString& example,
                   const QString& prefix = {});
    QStringList lines() const;

private:
    QStringList lines_;
};

// Creates a table from "Name:notation" field specs, with a primary key on keyFields (";"
// separated) when given, and appends the rows.
void makeTable(const QString& path, const QStringList& fieldSpecs, const QString& keyFields,
               const QList<QVariantList>& rows = {});
void appendRows(const QString& path, const QList<QVariantList>& rows);

// Every record of the table in the order of its primary key (or of insertion), as values of
// the named fields (all fields when none are named).
QList<QVariantList> readRows(const QString& path, const QStringList& fields = {});

// "AAAAAABA/1" for each row, from its "Album ID" and "Picture Number".
QStringList imageKeys(const QString& path);

class Catalogue {
public:
    Catalogue();
    ~Catalogue();

    QString program() const { return program_; } // with a trailing slash
    QString work() const { return work_; }       // with a trailing slash
    QString fotoinfo() const { return program_ + "FOTOINFO.DB"; }
    QString answer() const { return work_ + "ANSWER.DB"; }
    bool ok() const { return dir_.isValid(); }

    // The full field list of the image table.
    static QList<qv::db::FieldDef> fotoinfoFields();

private:
    QTemporaryDir dir_;
    QString program_;
    QString work_;
};

} // namespace qbetest
