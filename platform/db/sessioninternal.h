#pragma once

#include <QByteArray>
#include <QString>

// Helpers shared by the store's own sources; not part of its interface.
namespace qv::db {

QByteArray passwordHash(const QByteArray& salt, const QString& password);
QByteArray newPasswordSalt();
QString joinDirectory(const QString& directory, const QString& name);

} // namespace qv::db
