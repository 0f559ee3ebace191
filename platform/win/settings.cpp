/*
 * Gives a fresh QSettings handle to each call and counts changes in one atomic generation. Every
 * write, removal, clear and move of the store raises it, so readers can keep what they read while
 * the number holds. settingsFilePath caches the store's file name under a mutex, together with the
 * generation it was read at.
 */
#include "platform/win/settings.h"

#include "platform/win/winerror.h"

#include <QMutex>
#include <atomic>

namespace qv::win {

namespace {
// Starts at 1 while the cached generation starts at 0, so the first settingsFilePath call always
// reads the name.
std::atomic<quint64> generation{1};
QMutex pathMutex;
QString cachedPath;
quint64 cachedPathGeneration = 0;
} // namespace

std::unique_ptr<QSettings> openSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsOrganization),
                                       QString::fromLatin1(kSettingsApplication));
}

void setSettingsDirectory(const QString& dir) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    // Raised after the move so that a cached file name is read again.
    ++generation;
}

quint64 settingsGeneration() {
    return generation.load();
}

QString settingsFilePath() {
    QMutexLocker lock(&pathMutex);
    // Read again when the generation moved or nothing is cached yet.
    if (cachedPathGeneration != generation.load() || cachedPath.isEmpty()) {
        cachedPath = openSettings()->fileName();
        cachedPathGeneration = generation.load();
    }
    return cachedPath;
}

void clearSettings() {
    auto settings = openSettings();
    settings->clear();
    settings->sync();
    ++generation;
}

// The slash makes section a group in the store: section "Report", name "Copies" gives
// "Report/Copies".
static QString keyOf(const QString& section, const QString& name) {
    return section + QLatin1Char('/') + name;
}

bool hasSetting(const QString& section, const QString& name) {
    return openSettings()->contains(keyOf(section, name));
}

// A missing key gives fallback; a stored empty text gives the empty text.
QString readSetting(const QString& section, const QString& name, const QString& fallback) {
    auto settings = openSettings();
    const QString key = keyOf(section, name);
    if (!settings->contains(key))
        return fallback;
    const QVariant value = settings->value(key);
    // A text holding commas reads back as a list; it is still the text that was stored.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void writeSetting(const QString& section, const QString& name, const QString& value) {
    auto settings = openSettings();
    settings->setValue(keyOf(section, name), value);
    settings->sync();
    // Raised before the status check, so a failed write still counts as a change even though Error
    // is thrown.
    ++generation;
    if (settings->status() != QSettings::NoError)
        throw Error(ErrSettings, QStringLiteral("Cannot write the setting %1\\%2 to %3")
                                     .arg(section, name, settings->fileName()));
}

void removeSetting(const QString& section, const QString& name) {
    auto settings = openSettings();
    settings->remove(keyOf(section, name));
    settings->sync();
    ++generation;
}

} // namespace qv::win
