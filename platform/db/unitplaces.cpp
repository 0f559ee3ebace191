#include "platform/db/unitplaces.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qv::db::unitplaces {

namespace {

// A folder as found now: links and ".." resolved when it is there, else as written.
QString resolvedFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

// A folder as written and as found now: a place matches either.
void addFolder(QSet<QString>& set, const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    set.insert(QDir::cleanPath(folder));
    set.insert(resolvedFolder(folder));
}

const QRegularExpression& namePattern(FileKind kind) {
    static const QRegularExpression table(QStringLiteral("^[^/]+\\.DB$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression aside(QStringLiteral("^[^/]+\\.DB\\.qv[0-9]+-[0-9]+\\.aside$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression temporary(QStringLiteral("^[^/]+\\.DB\\.qv[0-9]+\\.tmp$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression label(QStringLiteral("^\\.volume-label$"));
    static const QRegularExpression labelCopy(
        QStringLiteral("^\\.volume-label\\.(qvnew|qv[0-9]+-[0-9]+\\.aside)$"));
    switch (kind) {
    case FileKind::Table:
        return table;
    case FileKind::TableAside:
        return aside;
    case FileKind::TableTemporary:
        return temporary;
    case FileKind::Label:
        return label;
    case FileKind::LabelCopy:
        return labelCopy;
    }
    return table;
}

bool isLabelKind(FileKind kind) {
    return kind == FileKind::Label || kind == FileKind::LabelCopy;
}

QString homeOf(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

Verdict worse(Verdict a, Verdict b) {
    if (a == Verdict::Foreign || b == Verdict::Foreign)
        return Verdict::Foreign;
    if (a == Verdict::Unknown || b == Verdict::Unknown)
        return Verdict::Unknown;
    return Verdict::Owned;
}

bool addedFileKind(const QString& path, FileKind* kind) {
    const QString name = QFileInfo(path).fileName();
    for (FileKind k :
         {FileKind::TableTemporary, FileKind::TableAside, FileKind::Label, FileKind::LabelCopy}) {
        if (namePattern(k).match(name).hasMatch()) {
            *kind = k;
            return true;
        }
    }
    return false;
}

QString placeKey(const QString& path) {
    const QFileInfo info(QDir::cleanPath(path));
    return resolvedFolder(info.absolutePath()) + QLatin1Char('/') + info.fileName();
}

Places::Places(const UnitPlaces& places)
    : homeFolders_(places.homeFolders), complete_(places.complete) {
    for (const QString& folder : places.folders)
        addFolder(folders_, folder);
    for (const QString& root : places.labelRoots)
        addFolder(labelRoots_, root);
    for (const QString& table : places.placedTables) {
        if (QDir::isAbsolutePath(table)) {
            placedTables_.insert(QDir::cleanPath(table));
            placedTables_.insert(placeKey(table));
        }
    }
}

bool Places::placedTable(const QString& path) const {
    return placedTables_.contains(placeKey(path));
}

bool Places::inFolders(const QString& folder, uid_t writer) const {
    if (folders_.contains(folder))
        return true;
    if (homeFolders_.isEmpty())
        return false;
    auto home = homes_.find(writer);
    if (home == homes_.end()) {
        QSet<QString> resolved;
        const QString base = homeOf(writer);
        if (!base.isEmpty()) {
            for (const QString& relative : homeFolders_)
                addFolder(resolved, base + QLatin1Char('/') + relative);
        }
        home = homes_.insert(writer, resolved);
    }
    return home->contains(folder);
}

Verdict Places::judge(const QString& path, FileKind kind, uid_t writer) const {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return Verdict::Foreign;
    const QFileInfo info(QDir::cleanPath(path));
    if (!namePattern(kind).match(info.fileName()).hasMatch())
        return Verdict::Foreign;
    const QString folder = resolvedFolder(info.absolutePath());
    const bool owned = isLabelKind(kind) ? labelRoots_.contains(folder) : inFolders(folder, writer);
    if (owned)
        return Verdict::Owned;
    return complete_ ? Verdict::Foreign : Verdict::Unknown;
}

} // namespace qv::db::unitplaces
