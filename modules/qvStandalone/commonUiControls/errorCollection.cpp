/*
 * Collects the failed files of a batch by kind of error and keeps cancelled files apart, so that
 * cancelling does not count as an error.
 */
#include "modules/qvStandalone/commonUiControls/errorCollection.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QFileInfo>

namespace {
const char kSource[] = "commonUiControls/errorCollection";
} // namespace

ErrorFile errorFileFromPath(const QString& path)
{
    // Drops the directory, so files of the same name in different folders give equal values.
    return QFileInfo(path).fileName();
}

ErrorCollection::ErrorCollection(QObject* parent) : QObject(parent)
{
    // The signal's arguments are named by these types.
    qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
    qRegisterMetaType<ErrorFile>("ErrorFile");
}

bool ErrorCollection::add(ImageSaveResult error, const ErrorFile& file)
{
    ORVO_ASSERT(error != ImageSaveResult::Success, kSource, __LINE__, nullptr);
    if (error == ImageSaveResult::Canceled) {
        m_cancelled.append(file);
        return false;
    }
    // Once a file is cancelled, later errors for it are ignored; errors stored earlier stay.
    if (m_cancelled.contains(file))
        return false;
    m_errors.insert(error, file);
    // Emitted after the insert, so directly connected slots already see the new error in count()
    // and files().
    emit errorWasAdded(error, file);
    return true;
}

void ErrorCollection::checkNoCancelledErrors() const
{
    ORVO_ASSERT(!m_errors.contains(ImageSaveResult::Canceled), kSource, __LINE__, nullptr);
}

int ErrorCollection::count() const
{
    checkNoCancelledErrors();
    return m_errors.size();
}

bool ErrorCollection::hasErrors() const
{
    checkNoCancelledErrors();
    return !m_errors.isEmpty();
}

QList<ErrorFile> ErrorCollection::files(ImageSaveResult error) const
{
    return m_errors.values(error);
}
