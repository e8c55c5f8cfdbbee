#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

/// The file-name part of a failed file's path.
using ErrorFile = QString;

ErrorFile errorFileFromPath(const QString& path);

/// The failures of one batch: per result code the names of the files that
/// failed with it, newest first. Cancelled files are kept apart and never
/// count as errors, not even when another code arrives for them later.
class ErrorCollection : public QObject
{
    Q_OBJECT
public:
    /// Within one code the entry added last comes first.
    using Errors = QMultiMap<ImageSaveResult, ErrorFile>;

    explicit ErrorCollection(QObject* parent = nullptr);

    /// True when the error was recorded and announced.
    bool add(ImageSaveResult error, const ErrorFile& file);
    int count() const;
    bool hasErrors() const;
    /// Every recorded error, in ascending code order (a multi-map).
    const Errors& errors() const { return m_errors; }
    QList<ErrorFile> files(ImageSaveResult error) const;
    const QList<ErrorFile>& cancelled() const { return m_cancelled; }

signals:
    void errorWasAdded(ImageSaveResult error, ErrorFile file);

private:
    void checkNoCancelledErrors() const;

    Errors m_errors;
    QList<ErrorFile> m_cancelled;
};
