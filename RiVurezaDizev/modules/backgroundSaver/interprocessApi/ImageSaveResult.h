#pragma once

#include <QMetaType>
#include <QString>

/// Outcome of saving one file, as the saver reports it in "ErrorCode".
enum class ProcessingStatus : int
{
    Success = 0,
    InputNotFound = 1,
    OutputFileExists = 2,
    NoSpaceLeft = 3,
    DestinationWriteProtected = 4,
    DestinationNotFound = 5,
    ProcessingError = 6,
    Canceled = 7,
    // 8 is never produced.
    CameraUnavailable = 9,
    DestinationNotCreated = 10,
};

using ImageSaveResult = ProcessingStatus;

Q_DECLARE_METATYPE(ProcessingStatus)

/// The user text of a result code: lower case, ending with a full stop, so
/// that it completes sentences such as "1 image couldn't be processed as ".
/// Empty for success and for codes without a text.
QString imageSaveResultDescription(ImageSaveResult code);
