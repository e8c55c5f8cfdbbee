/*
 * Wraps protocol commands in typed classes, so that both ends of the saver link set and read
 * values through methods, not keys. A sending constructor creates a protocol command under the
 * class's id and fills in its values. On the receiving side createCommand() picks the class whose
 * id equals the command's name, and its getters then read from that same command through
 * receivedValue(). Sender and receiver agree only through the ids and key strings, so a key must
 * be written and read under the same constant, with matching types.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDataStream>

namespace ApplicationCommand {
namespace {

// These keys are part of the protocol: a text changed here no longer matches a peer built with the
// former one. Some are shared between commands, such as the input file name, which the process,
// started and finished commands carry; the command id tells these apart.
const QString kDictionary = QStringLiteral("Dictionary");
const QString kCustomExifParams = QStringLiteral("CustomExifParams");
const QString kJpegQuality = QStringLiteral("JpegQuality");
const QString kTiffQuality = QStringLiteral("TiffQuality");
const QString kCafFileName = QStringLiteral("CafFileName");
const QString kInputFileName = QStringLiteral("InputFileName");
const QString kOutputDirName = QStringLiteral("OutputDirName");
const QString kOutputFileFormat = QStringLiteral("OutputFileFormat");
const QString kFileMpx = QStringLiteral("FileMpx");
const QString kOutputFileName = QStringLiteral("OutputFileName");
const QString kErrorCode = QStringLiteral("ErrorCode");
const QString kProgressValue = QStringLiteral("ProgressValue");
const QString kProcessedCount = QStringLiteral("ProcessedCount");
const QString kTotalCount = QStringLiteral("TotalCount");
const QString kProcessedMpx = QStringLiteral("ProcessedMpx");
const QString kTotalMpx = QStringLiteral("TotalMpx");

// The stream version the saver reads the EXIF map with.
constexpr int kExifStreamVersion = QDataStream::Qt_5_6;

// C++ cannot take a constructor's address, so this gives the receiving constructors one function
// pointer type that the table in createCommand() can hold.
template <typename T> CApplicationCommand* build(const ProtocolCommandPtr& command)
{
    return new T(command);
}

} // namespace

// Sending side: the protocol command starts out with no values set here, and derived constructors
// add theirs once this base is built.
CApplicationCommand::CApplicationCommand(const QString& id)
    : m_command(QSharedPointer<IPC::CJSonProtocolCommand>::create(id, 0)), m_id(id)
{
}

CApplicationCommand::CApplicationCommand(const QString& id, const ProtocolCommandPtr& command)
    : m_command(command), m_id(id)
{
    // The null test comes first, so name() is not called on a null pointer. Commands built through
    // createCommand() satisfy both halves, as it rejects null and chooses the class by name.
    ORVO_ASSERT(m_command && m_command->name() == m_id, "ApplicationCommand.cpp", __LINE__, nullptr);
}

CApplicationCommand::~CApplicationCommand() = default;

// Common read path for values a command must have. A null command gives an invalid QVariant, which
// the getters' conversions turn into 0 or an empty string.
QVariant CApplicationCommand::receivedValue(const QString& key) const
{
    ORVO_ASSERT(m_command, "ApplicationCommand.cpp", __LINE__, nullptr);
    if (!m_command)
        return QVariant();
    ORVO_ASSERT(m_command->name() == m_id, "ApplicationCommand.cpp", __LINE__, nullptr);
    // A key that may rightly be missing has to be tested with hasValue() by its getter instead, as
    // customExifParams() does.
    ORVO_ASSERT(m_command->hasValue(key), "ApplicationCommand.cpp", __LINE__, nullptr);
    return m_command->value(key);
}

// ---------------------------------------------------------------------------

CBaseFileCommand::CBaseFileCommand(const QString& id, const QString& preset, const QVariantMap& customExif,
                                   int jpegQuality, int tiffQuality, const QString& cafFileName)
    : CApplicationCommand(id)
{
    // Set even when the preset has no entries and its text is empty, because dictionary() treats
    // the key as required.
    m_command->setValue(kDictionary, preset);
    if (!customExif.isEmpty())
        m_command->setValue(kCustomExifParams, encodeCustomExif(customExif));
    m_command->setValue(kJpegQuality, jpegQuality);
    m_command->setValue(kTiffQuality, tiffQuality);
    m_command->setValue(kCafFileName, cafFileName);
}

CBaseFileCommand::CBaseFileCommand(const QString& id, const ProtocolCommandPtr& command)
    : CApplicationCommand(id, command)
{
}

// Packs the whole map into one byte array. QDataStream writes each QVariant's type beside its
// value, so decoding restores numbers, strings and the like as they were.
QByteArray CBaseFileCommand::encodeCustomExif(const QVariantMap& values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The layout of streamed variants depends on this version, so it is set before any data is
    // written and must equal the one in decodeCustomExif(), whatever Qt each side is built with.
    stream.setVersion(kExifStreamVersion);
    stream << values;
    return bytes;
}

QVariantMap CBaseFileCommand::decodeCustomExif(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kExifStreamVersion);
    QVariantMap values;
    stream >> values;
    // Truncated or malformed bytes leave the status other than Ok and give an empty map, not a
    // partial one. Callers cannot tell that from a command sent without EXIF values.
    return stream.status() == QDataStream::Ok ? values : QVariantMap();
}

QString CBaseFileCommand::dictionary() const
{
    return receivedValue(kDictionary).toString();
}

QVariantMap CBaseFileCommand::customExifParams() const
{
    // Optional: absent when there is nothing to set.
    return m_command && m_command->hasValue(kCustomExifParams)
               ? decodeCustomExif(m_command->value(kCustomExifParams).toByteArray())
               : QVariantMap();
}

int CBaseFileCommand::jpegQuality() const
{
    return receivedValue(kJpegQuality).toInt();
}

int CBaseFileCommand::tiffQuality() const
{
    return receivedValue(kTiffQuality).toInt();
}

QString CBaseFileCommand::cafFileName() const
{
    return receivedValue(kCafFileName).toString();
}

// ---------------------------------------------------------------------------

CFileProcessCommand::CFileProcessCommand(const QString& inputFileName, const QString& outputDirName,
                                         const QString& preset, const QVariantMap& customExif, double fileMpx,
                                         int jpegQuality, int tiffQuality, const QString& cafFileName,
                                         int outputFileFormat)
    : CBaseFileCommand(commandId(), preset, customExif, jpegQuality, tiffQuality, cafFileName)
{
    // The client finds the pending file by comparing this path, in native separators, with the
    // input name in the saver's reports, so those must name the file by the same path.
    m_command->setValue(kInputFileName, inputFileName);
    m_command->setValue(kOutputDirName, outputDirName);
    m_command->setValue(kOutputFileFormat, outputFileFormat);
    m_command->setValue(kFileMpx, fileMpx);
}

// commandId() is evaluated before the base class exists, so it must not depend on the object;
// createCommand() calls it without one.
CFileProcessCommand::CFileProcessCommand(const ProtocolCommandPtr& command)
    : CBaseFileCommand(commandId(), command)
{
}

QString CFileProcessCommand::inputFileName() const
{
    return receivedValue(kInputFileName).toString();
}

QString CFileProcessCommand::outputDirName() const
{
    return receivedValue(kOutputDirName).toString();
}

int CFileProcessCommand::outputFileFormat() const
{
    return receivedValue(kOutputFileFormat).toInt();
}

double CFileProcessCommand::fileMpx() const
{
    return receivedValue(kFileMpx).toDouble();
}

// Carries just the shared settings: no input file, output folder or format is set, so a receiver
// must not look for them here.
CBatchCommand::CBatchCommand(const QString& preset, const QVariantMap& customExif, int jpegQuality,
                             int tiffQuality, const QString& cafFileName)
    : CBaseFileCommand(commandId(), preset, customExif, jpegQuality, tiffQuality, cafFileName)
{
}

CBatchCommand::CBatchCommand(const ProtocolCommandPtr& command) : CBaseFileCommand(commandId(), command) {}

CSaveApprovedCommand::CSaveApprovedCommand() : CApplicationCommand(commandId()) {}

CSaveApprovedCommand::CSaveApprovedCommand(const ProtocolCommandPtr& command)
    : CApplicationCommand(commandId(), command)
{
}

// ---------------------------------------------------------------------------

CProcessingProgressCommand::CProcessingProgressCommand(double progressValue, int processedCount,
                                                       int totalCount, double processedMpx, double totalMpx)
    : CApplicationCommand(commandId())
{
    // The value comes before the counts here, while CBackgroundSaver::progressChanged() takes the
    // counts first. int and double convert silently, so a mixed-up order would still compile.
    m_command->setValue(kProgressValue, progressValue);
    m_command->setValue(kProcessedCount, processedCount);
    m_command->setValue(kTotalCount, totalCount);
    m_command->setValue(kProcessedMpx, processedMpx);
    m_command->setValue(kTotalMpx, totalMpx);
}

CProcessingProgressCommand::CProcessingProgressCommand(const ProtocolCommandPtr& command)
    : CApplicationCommand(commandId(), command)
{
}

double CProcessingProgressCommand::progressValue() const
{
    return receivedValue(kProgressValue).toDouble();
}

int CProcessingProgressCommand::processedCount() const
{
    return receivedValue(kProcessedCount).toInt();
}

int CProcessingProgressCommand::totalCount() const
{
    return receivedValue(kTotalCount).toInt();
}

double CProcessingProgressCommand::processedMpx() const
{
    return receivedValue(kProcessedMpx).toDouble();
}

double CProcessingProgressCommand::totalMpx() const
{
    return receivedValue(kTotalMpx).toDouble();
}

CFileProcessingStartedCommand::CFileProcessingStartedCommand(const QString& inputFileName,
                                                             const QString& outputFileName)
    : CApplicationCommand(commandId())
{
    m_command->setValue(kInputFileName, inputFileName);
    m_command->setValue(kOutputFileName, outputFileName);
}

CFileProcessingStartedCommand::CFileProcessingStartedCommand(const ProtocolCommandPtr& command)
    : CApplicationCommand(commandId(), command)
{
}

QString CFileProcessingStartedCommand::inputFileName() const
{
    return receivedValue(kInputFileName).toString();
}

QString CFileProcessingStartedCommand::outputFileName() const
{
    return receivedValue(kOutputFileName).toString();
}

CFileProcessingFinishedCommand::CFileProcessingFinishedCommand(const QString& inputFileName,
                                                               const QString& outputFileName, int errorCode)
    : CApplicationCommand(commandId())
{
    // Code 0 makes the client emit imageSaveComplete with the output name; another code is cast to
    // ImageSaveResult and goes out with imageSaveError, which leaves the output name unread.
    m_command->setValue(kInputFileName, inputFileName);
    m_command->setValue(kOutputFileName, outputFileName);
    m_command->setValue(kErrorCode, errorCode);
}

CFileProcessingFinishedCommand::CFileProcessingFinishedCommand(const ProtocolCommandPtr& command)
    : CApplicationCommand(commandId(), command)
{
}

QString CFileProcessingFinishedCommand::inputFileName() const
{
    return receivedValue(kInputFileName).toString();
}

QString CFileProcessingFinishedCommand::outputFileName() const
{
    return receivedValue(kOutputFileName).toString();
}

int CFileProcessingFinishedCommand::errorCode() const
{
    return receivedValue(kErrorCode).toInt();
}

// ---------------------------------------------------------------------------

CCancelPendingTasksCommand::CCancelPendingTasksCommand() : CApplicationCommand(commandId()) {}

CCancelPendingTasksCommand::CCancelPendingTasksCommand(const ProtocolCommandPtr& command)
    : CApplicationCommand(commandId(), command)
{
}

// Like cancel and crash, this has no values: the id is the whole message.
CQuitCommand::CQuitCommand() : CApplicationCommand(commandId()) {}

CQuitCommand::CQuitCommand(const ProtocolCommandPtr& command) : CApplicationCommand(commandId(), command) {}

CCrashCommand::CCrashCommand() : CApplicationCommand(commandId()) {}

CCrashCommand::CCrashCommand(const ProtocolCommandPtr& command) : CApplicationCommand(commandId(), command) {}

// ---------------------------------------------------------------------------

CApplicationCommand* createCommand(const ProtocolCommandPtr& command)
{
    // Null input is answered quietly, whereas an unknown name also raises the assert at the end.
    if (!command)
        return nullptr;
    using Builder = CApplicationCommand* (*)(const ProtocolCommandPtr&);
    // Built once, on the first call. A new command class needs a row here, or it can be sent but
    // not recognised on arrival.
    static const QList<QPair<QString, Builder>> builders = {
        {CBatchCommand::commandId(), &build<CBatchCommand>},
        {CFileProcessCommand::commandId(), &build<CFileProcessCommand>},
        {CSaveApprovedCommand::commandId(), &build<CSaveApprovedCommand>},
        {CProcessingProgressCommand::commandId(), &build<CProcessingProgressCommand>},
        {CQuitCommand::commandId(), &build<CQuitCommand>},
        {CCrashCommand::commandId(), &build<CCrashCommand>},
        {CFileProcessingFinishedCommand::commandId(), &build<CFileProcessingFinishedCommand>},
        {CCancelPendingTasksCommand::commandId(), &build<CCancelPendingTasksCommand>},
        {CFileProcessingStartedCommand::commandId(), &build<CFileProcessingStartedCommand>},
    };
    for (const auto& builder : builders) {
        // The whole name must match, case included. A command named CQuitCommand::commandId(), for
        // example, reaches build<CQuitCommand>, which returns a new object that nothing here
        // keeps, so the caller owns it.
        if (builder.first == command->name())
            return builder.second(command);
    }
    ORVO_ASSERT(false, "ApplicationCommand.cpp", __LINE__, nullptr);
    // Callers need to expect null for a name without a row.
    return nullptr;
}

} // namespace ApplicationCommand
