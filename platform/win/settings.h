#pragma once
// The settings store: one group per section, values as text. Everything the system keeps
// between runs (window placement, report options, the drive map) lives here.
#include <QSettings>
#include <QString>
#include <memory>

namespace qv::win {

inline constexpr char kSettingsOrganization[] = "Quorvella";
inline constexpr char kSettingsApplication[] = "Quorvella";

// A fresh handle on the store; nothing is cached between calls beyond what QSettings shares.
std::unique_ptr<QSettings> openSettings();

// Moves the user's store below dir (as if XDG_CONFIG_HOME were dir); for tests and portable
// set-ups.
void setSettingsDirectory(const QString& dir);

bool hasSetting(const QString& section, const QString& name);
// The stored text, or fallback when the section or value is missing.
QString readSetting(const QString& section, const QString& name, const QString& fallback = {});
// Stores the text; a store that cannot be written raises Error (ErrSettings).
void writeSetting(const QString& section, const QString& name, const QString& value);
void removeSetting(const QString& section, const QString& name);
// Empties the whole store.
void clearSettings();

// Counts the changes made through this layer (and moves of the store), so that readers may
// keep what they read until it changes.
quint64 settingsGeneration();
// The file that holds the store.
QString settingsFilePath();

} // namespace qv::win
