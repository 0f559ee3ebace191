#pragma once
// SANE's configuration for a test program: a directory holding a dll.conf that names the test
// backend alone and the test backend's test.conf with the given lines. SANE reads the directory
// once per process, so the directory lives as long as the program.
#include <QByteArray>
#include <QString>

namespace acquiretest {

// The directory for SANE_CONFIG_DIR; the first call writes it, later calls return it.
QString saneTestConfigDir(const QByteArray& testConf);

} // namespace acquiretest
