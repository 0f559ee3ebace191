// How far apart two pictures are, in the words of a tool nobody here wrote: ImageMagick's
// `compare -metric RMSE`, on its scale of 0 to 1. For tests and benchmarks that judge what the
// kit draws against what ImageMagick makes of the same picture.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace qvtest {

// Runs an outside tool with the arguments; whether it ran and exited with 0, and its standard
// error (where compare writes its metric).
inline bool runTool(const QString& tool, const QStringList& arguments, QString* errors = nullptr) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(300000))
        return false;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// compare's RMSE of two pictures of one size, 0 to 1; -1 when it gives none (its report is
// then in report, when asked for).
inline double magickRmse(const QString& a, const QString& b, QString* report = nullptr) {
    QString errors;
    runTool(QStringLiteral("compare"),
            {QStringLiteral("-metric"), QStringLiteral("RMSE"), a, b, QStringLiteral("null:")},
            &errors);
    if (report)
        *report = errors;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\(([0-9.e+-]+)\\)")).match(errors);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The RMSE of a picture against ImageMagick's resize of another to its size (the resize is
// written to the file named).
inline double rmseAgainstResize(const QString& picture, const QString& whole,
                                const QString& resized) {
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%wx%h"), picture});
    if (!identify.waitForFinished(60000))
        return -1;
    const QString size = QString::fromUtf8(identify.readAllStandardOutput()).trimmed();
    if (!runTool(QStringLiteral("convert"),
                 {whole, QStringLiteral("-resize"), size + QStringLiteral("!"), resized}))
        return -1;
    return magickRmse(picture, resized);
}

} // namespace qvtest
