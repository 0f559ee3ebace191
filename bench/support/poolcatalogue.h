#pragma once
// What the benchmarks of adding files share: a fresh catalogue of the image pool alone, made
// in the run's home for each round, as the add dialog finds it, and the peak memory of the
// process (VmHWM), reset before the part measured.
#include "acquire/acquirecall.h"
#include "core/catalogtables.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"
#include "support/albumrow.h"
#include "support/peakmemory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace bench {

// A catalogue of its own for one round: program directory C:\RUNn\ behind the alias, work
// directory C:\RUNn\QVTEMP\, the image pool's album row and its placeholder thumbnail, and the
// acquisition call that adds to the image pool. Returns the program directory.
inline QString makePoolCatalogue() {
    static int run = 0;
    const QString program = QStringLiteral("C:\\RUN%1\\").arg(++run);
    const QString work = program + QStringLiteral("QVTEMP\\");
    QDir().mkpath(qv::win::toNativePath(work));
    auto& session = qv::db::Session::instance();
    session.removeAlias(QStringLiteral("QUORVELLA"));
    session.addAlias(QStringLiteral("QUORVELLA"), program);
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName})
        qv::db::createTable(program + name, FindCatalogTable(name)->definition);
    qv::test::appendAlbumRow(program + LkAlbumTableName, ImagePoolAlbumId, ImagePoolAlbumName,
                             program, QString(), false);
    QImage(8, 8, QImage::Format_Indexed8)
        .save(qv::win::toNativePath(program + QStringLiteral("REFERENC.QVX")), "BMP");
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, program.toLatin1().constData(),
                   work.toLatin1().constData());
    return program;
}

using qvtest::peakMemoryMb;
using qvtest::resetPeakMemory;

} // namespace bench
