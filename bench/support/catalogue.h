#pragma once
// A benchmark's catalogue: the shipped tables in a program directory, which the alias QUORVELLA
// names, and the criteria templates in a work directory when one is given. Both are drive paths
// with a trailing backslash ("C:\QUORV\").
#include "core/catalogtables.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"

#include <QDir>
#include <QString>

namespace bench {

inline void makeCatalogueTables(const QString& program, const QString& work = {}) {
    QDir().mkpath(qv::win::toNativePath(program));
    qv::db::Session::instance().addAlias("QUORVELLA", program);
    for (const CatalogTableLayout& t : ShippedTableLayouts())
        qv::db::createTable(program + t.fileName, t.definition);
    if (work.isEmpty())
        return;
    QDir().mkpath(qv::win::toNativePath(work));
    for (const CatalogTableLayout& t : CriteriaTemplateLayouts())
        qv::db::createTable(work + t.fileName, t.definition);
}

} // namespace bench
