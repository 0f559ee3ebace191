// A small catalogue for the selection and sub-set tests: a started program over a program
// directory that holds every shipped table (criteria templates included), with helpers that add
// albums, images and categories.
#pragma once

#include "support_programdir.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TMainForm;

namespace qv::test {

struct CatalogueWorld {
    ProgramWorld world;
    std::unique_ptr<TMainForm> form;

    // Creates the shipped tables that the program world lacks; start() starts the program.
    CatalogueWorld();
    ~CatalogueWorld();
    void start();

    QString programDir() const { return world.programDir(); }
    QString workDir() const { return QStringLiteral("C:\\QVTEMP\\"); }
    QString table(const QString& fileName) const { return world.table(fileName); }
    QString work(const QString& fileName) const { return workDir() + fileName; }

    void addAlbum(const QString& id, const QString& name, const QString& comments = {});
    // An image with the given position; further fields by name.
    void addImage(const QString& albumId, int picture, int position,
                  const QVariantMap& fields = {});
    void addCategory(const QString& albumId, int picture, const QString& category);
    void addListEntry(const QString& table, const QString& field, const QString& value);
    // Builds the sub-set tables of the "ALBUMID/picture" pairs as a run or an image set does,
    // with album rows also for the albums of albumsOnly, and makes them the started program's
    // current sub-set.
    void buildSubSet(const QStringList& albumsOnly, const QStringList& pairs);

    // "ALBUMID/picture" of every row of a table, sorted.
    static QStringList imageKeys(const QString& table);
    // A field of every row of a table in its order.
    static QStringList column(const QString& table, const QString& field,
                              const QString& index = {});
};

} // namespace qv::test
