/*
 * Maps a save result code to the tail of a user-visible sentence, looked up in the installed
 * translations at call time, so a language change shows on the next call; a code without a text
 * yields an empty string.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QCoreApplication>

namespace {
const char kSource[] = "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult";

// The context is part of the lookup key along with the English text, so changing either one
// detaches the existing translations; Qt then returns the English text unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}
} // namespace

QString imageSaveResultDescription(ImageSaveResult code)
{
    switch (code) {
    case ImageSaveResult::InputNotFound:
        return tr("the input image could not be found.");
    case ImageSaveResult::OutputFileExists:
        return tr("a file with the same name already exists in the destination folder.");
    case ImageSaveResult::NoSpaceLeft:
        return tr("there's no more space on the destination drive.");
    case ImageSaveResult::DestinationWriteProtected:
        return tr("the destination folder is write protected.");
    case ImageSaveResult::DestinationNotFound:
        return tr("the destination folder couldn't be found.");
    case ImageSaveResult::ProcessingError:
        return tr("a processing error occurred.");
    case ImageSaveResult::Canceled:
        // Never translated.
        return QStringLiteral("the operation was canceled.");
    case ImageSaveResult::CameraUnavailable:
        return tr("your Orvo KESTREL is unavailable.");
    case ImageSaveResult::DestinationNotCreated:
        return tr("the destination folder couldn't be created.");
    default:
        break;
    }
    // Success lands here too, so test for it before asking for a text.
    ORVO_ASSERT(false, kSource, __LINE__, nullptr);
    return QString();
}
