#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionContainers.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/FileUtils.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QHash>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <QThread>

#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace {

const char* const kAssertSource = "FilesCollectionList";

int buddyTypeForOutput(const QString& fileName)
{
    return fileName.toLower().endsWith(QLatin1String("dng")) ? CFileItem::ProcessedDngBuddy
                                                             : CFileItem::ProcessedJpegBuddy;
}

CFileItem* fileItem(const CAbstractFileItemPtr& item)
{
    return static_cast<CFileItem*>(item.data());
}

/// Another photo's new output took the name of `previous`'s result, which
/// was moved or deleted meanwhile: `previous` no longer has that result, so it
/// shows its remaining outputs, or none, rather than the newcomer's picture;
/// nor does a batch it waits in give that result back when it is cancelled.
void forgetResultNamed(CFileItem* previous, const QFileInfo& output)
{
    const QString key = FilesCollectionContainers::pathKey(output.absoluteFilePath());
    const auto names = [&key](const QVariant& path) {
        return !path.toString().isEmpty() &&
               FilesCollectionContainers::pathKey(QFileInfo(path.toString()).absoluteFilePath()) == key;
    };
    if (names(previous->attribute(faSavedProcessedPath))) {
        previous->setAttribute(faSavedProcessedPath, QVariant(), false);
        previous->setAttribute(faSavedStatus, int(ItemNotProcessed), false);
    }
    if (previous->attribute(faProcessedFromBuddy).toBool() || !names(previous->attribute(faProcessedPath)))
        return;
    previous->setAttribute(faProcessedPath, QVariant(), false);
    previous->setAttribute(faProcessedFromBuddy, true, false);
    if (previous->attribute(faProcessingStatus).toInt() == ItemProcessed)
        previous->setAttribute(faProcessingStatus, int(ItemNotProcessed), true);
}

/// The name with its ASCII letters in one case: every file system that
/// ignores case folds those (a card's, with its usual options, only those),
/// and folding the others can change a name's length ("ß" to "SS").
QString withAsciiCase(QString name, bool upper)
{
    for (QChar& c : name) {
        const ushort u = c.unicode();
        if (upper && u >= 'a' && u <= 'z')
            c = QChar(u - 'a' + 'A');
        else if (!upper && u >= 'A' && u <= 'Z')
            c = QChar(u - 'A' + 'a');
    }
    return name;
}

/// Whether two paths reach one file: on a memory card's file system, names
/// that differ in case only do.
bool isSameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

/// An output found beside a source, read and made into an item; no item
/// when it is refused.
struct CFilesCollectionList::PreparedOutput
{
    QFileInfo file;
    CAbstractFileItemPtr item; ///< null when the file is no output of this program
    std::shared_ptr<const Orvo::Exif> exif;
};

/// A scanned file read and made into an item, waiting for its receive().
struct CFilesCollectionList::Prepared
{
    bool accepted = false;
    CAbstractFileItemPtr item;
    QList<PreparedOutput> outputs;
};

struct CFilesCollectionList::Private
{
    Private(CFileItemAttributesProvider* p, QObject* receiver) : provider(p), containers(receiver) {}

    CFileItemAttributesProvider* provider;
    FilesCollectionContainers containers;
    QMutex preparedLock;
    /// By path key; one entry per file between its prepare() and receive().
    QHash<QString, Prepared> prepared;
};

CFilesCollectionList::CFilesCollectionList(CFileItemAttributesProvider* provider, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(provider, this))
{
    if (!QMetaType::isRegistered(QMetaType::type("CFileItem*")))
        qRegisterMetaType<CFileItem*>("CFileItem*");
    qRegisterMetaType<QFileInfo>("QFileInfo");
}

CFilesCollectionList::~CFilesCollectionList() = default;

bool CFilesCollectionList::receive(const QFileInfo& file)
{
    // Runs on a scanner thread: nothing may escape it, the file is refused.
    try {
        return receiveFile(file);
    } catch (const std::exception& e) {
        ORVO_LOG('E', "File " << file.absoluteFilePath() << " refused: " << e.what());
    } catch (...) {
        ORVO_LOG('E', "File " << file.absoluteFilePath() << " refused: unknown error");
    }
    return false;
}

void CFilesCollectionList::prepare(const QFileInfo& file)
{
    const QString key = FilesCollectionContainers::pathKey(file.absoluteFilePath());
    // Runs on a scanner thread: a failure here is met again, and reported,
    // by the receive() that follows.
    try {
        if (d->containers.itemForFile(file) || !file.isFile())
            return;
        Prepared prepared = prepareFile(file);
        QMutexLocker lock(&d->preparedLock);
        d->prepared.insert(key, std::move(prepared));
    } catch (...) {
        QMutexLocker lock(&d->preparedLock);
        d->prepared.remove(key);
    }
}

CFilesCollectionList::Prepared CFilesCollectionList::prepareFile(const QFileInfo& file) const
{
    Prepared prepared;
    std::shared_ptr<const Orvo::Exif> exif;
    if (!isAcceptedImageFile(file, exif))
        return prepared;
    prepared.item = CAbstractFileItemPtr(new CFileItem(file, SourceItem, exif, d->provider));
    prepared.accepted = true;
    // An output of this program made from another photo is passed over: it
    // merely shares the naming pattern (the output of a photo named
    // "<base>_1", or of a namesake in a shared custom folder) and would show
    // another picture as this one's result. A file of another program is
    // kept, and refused when linked.
    const auto madeFromFile = [&](const QFileInfo& candidate) {
        PreparedOutput output = prepareOutput(candidate);
        if (output.item && output.exif && !isProcessedOutputOf(*exif, *output.exif))
            return false;
        prepared.outputs.append(std::move(output));
        return true;
    };
    existingProcessedOutputs(fileItem(prepared.item)->fileInfo(), madeFromFile);
    return prepared;
}

bool CFilesCollectionList::receiveFile(const QFileInfo& file)
{
    Prepared prepared;
    bool wasPrepared = false;
    {
        QMutexLocker lock(&d->preparedLock);
        const auto found = d->prepared.find(FilesCollectionContainers::pathKey(file.absoluteFilePath()));
        if (found != d->prepared.end()) {
            prepared = std::move(found.value());
            d->prepared.erase(found);
            wasPrepared = true;
        }
    }
    if (d->containers.itemForFile(file)) {
        // Handed over again while it is there: a picture that could not be
        // loaded while the file was away may load now.
        if (file.isFile())
            emit fileReceivedAgain(file);
        return true;
    }
    // Folders, devices, FIFOs, sockets and dangling or looping links are
    // never opened as photos.
    if (!file.isFile())
        return false;
    if (!wasPrepared)
        prepared = prepareFile(file);
    if (!prepared.accepted)
        return false;

    const CAbstractFileItemPtr item = prepared.item;
    d->containers.insert(item);
    for (const PreparedOutput& output : qAsConst(prepared.outputs)) {
        if (!linkProcessedOutput(output, item))
            return false;
    }
    return true;
}

CFilesCollectionList::PreparedOutput CFilesCollectionList::prepareOutput(const QFileInfo& output) const
{
    PreparedOutput prepared{output, CAbstractFileItemPtr(), nullptr};
    if (!output.isFile())
        return prepared;
    std::shared_ptr<const Orvo::Exif> exif;
    if (!isAcceptedOutputFormatFile(output, exif))
        return prepared;
    const std::string software = exif->GetValue(Orvo::Exif::kMetaDataSoftwareKey).AsString();
    if (!namesOwnSoftware(software)) {
        ORVO_LOG('W', "Image " << output.absoluteFilePath()
                               << " is supposed to be created by this app, yet software key is unexpected: "
                               << software);
        return prepared;
    }
    prepared.item = CAbstractFileItemPtr(new CFileItem(output, ProcessedOutputItem, exif, d->provider));
    prepared.exif = exif;
    return prepared;
}

bool CFilesCollectionList::addProcessedOutput(const QFileInfo& output, const CAbstractFileItemPtr& source)
{
    if (!source || !output.isFile())
        return false;
    return linkProcessedOutput(prepareOutput(output), source);
}

bool CFilesCollectionList::linkProcessedOutput(const PreparedOutput& prepared,
                                               const CAbstractFileItemPtr& source)
{
    if (!source || !prepared.item)
        return false;
    const QFileInfo& output = prepared.file;
    const CAbstractFileItemPtr& item = prepared.item;
    if (CFileItem* existing = d->containers.itemForFile(output)) {
        const QSharedPointer<CFileItem> previous = existing->currentBuddy();
        if (previous && previous.data() != fileItem(source) && previous->isSource())
            forgetResultNamed(previous.data(), output);
        if (!removeBySourcePath(output, true)) {
            const std::string text =
                QString("Add (reload or generated) processed image: Collection already has item " +
                        output.absoluteFilePath() + ", failed to remove it.")
                    .toStdString();
            ORVO_LOG('E', text);
            throw std::runtime_error(text);
        }
        if (d->containers.itemForFile(output)) {
            const char* text = "Collection already has this item, failed to remove it. Cannot continue.";
            ORVO_LOG('E', text);
            throw std::runtime_error(text);
        }
    }

    const int type = buddyTypeForOutput(output.fileName());
    CFileItem* sourceItem = fileItem(source);
    sourceItem->retireBuddy(type);
    sourceItem->setBuddy(type, item.staticCast<CFileItem>().toWeakRef(), true);
    fileItem(item)->setBuddy(CFileItem::OriginalBuddy, source.staticCast<CFileItem>().toWeakRef(), true);
    d->containers.insert(item);
    return true;
}

void CFilesCollectionList::addProcessedResult(const CAbstractFileItemPtr& source)
{
    CFileItem* sourceItem = fileItem(source);
    if (!sourceItem)
        return;
    ORVO_ASSERT(sourceItem->isSource(), kAssertSource, 213, nullptr);
    const QString path = sourceItem->attribute(faProcessedPath).toString();
    if (path.isEmpty()) {
        const char* text =
            "How come it be possible that the processed path for the newly generated file is empty?";
        ORVO_LOG('E', text);
        throw std::runtime_error(text);
    }
    const QFileInfo output(path);
    const int type = buddyTypeForOutput(output.fileName());
    // Processing again to the same path replaces the older output item;
    // another photo's item there is left to the linking, which also tells
    // that photo its result is gone.
    const CFileItem* existing = d->containers.itemForFile(output);
    if (sourceItem->hasBuddyEntry(type) && existing && existing->currentBuddy().data() == sourceItem) {
        if (!removeBySourcePath(output, true)) {
            const std::string text = QString("Hanlde newly processed image: Collection already has item " +
                                             output.absoluteFilePath() + ", failed to remove it.")
                                         .toStdString();
            ORVO_LOG('E', text);
            throw std::runtime_error(text);
        }
    }
    forgetOutputsSpelledOtherwise(output, sourceItem);
    if (addProcessedOutput(output, source))
        emit mergeNewItemRequired();
    else
        ORVO_LOG('W', "Processed output " << output.absoluteFilePath() << " of " << sourceItem->sourcePath()
                                          << " not added: missing, or not an output image it can show");
}

void CFilesCollectionList::forgetOutputsSpelledOtherwise(const QFileInfo& output, const CFileItem* source)
{
    // The saver takes a name only when no file has it, and a card's file
    // system ignores case: another photo's output known under another
    // spelling of this name was deleted meanwhile, and that spelling now
    // reaches the new file. Looked for only here, once per saved result, and
    // only where the file answers to another spelling of its name: the
    // search goes through every item.
    const QString name = output.fileName();
    QString otherSpelling = withAsciiCase(name, false);
    if (otherSpelling == name)
        otherSpelling = withAsciiCase(name, true);
    if (otherSpelling == name ||
        !isSameFile(ORVO_Lumetrav1::filePathInFolder(output.absolutePath(), otherSpelling),
                    output.absoluteFilePath()))
        return;
    for (const QSharedPointer<CFileItem>& other : d->containers.itemsSpelledOtherwise(output)) {
        if (other->isSource() || !isSameFile(other->sourcePath(), output.absoluteFilePath()))
            continue;
        const QFileInfo spelling(other->sourcePath());
        const QSharedPointer<CFileItem> previous = other->currentBuddy();
        if (previous && previous.data() != source && previous->isSource())
            forgetResultNamed(previous.data(), spelling);
        if (!removeBySourcePath(spelling, true))
            ORVO_LOG('W', "Output " << spelling.absoluteFilePath() << " now names "
                                    << output.absoluteFilePath() << " but could not be removed");
    }
}

bool CFilesCollectionList::removeAt(int nLineIndex, int nCount, bool bEraseItemsFromDiskCache)
{
    const int rows = d->containers.count();
    if (nLineIndex < 0 || nLineIndex >= rows || nCount < 0 || nLineIndex + nCount > rows)
        return false;
    emit beginRemoveItems(nLineIndex, nLineIndex + nCount - 1, bEraseItemsFromDiskCache);
    for (int i = 0; i < nCount; ++i) {
        const CAbstractFileItemPtr item = d->containers.itemPtrAt(nLineIndex);
        ORVO_ASSERT(item, kAssertSource, 134, nullptr);
        if (d->provider)
            d->provider->itemRemoved(fileItem(item));
        d->containers.removeAt(nLineIndex);
    }
    emit endRemoveItems();
    return true;
}

bool CFilesCollectionList::removeBySourcePath(QFileInfo source, bool bEraseItemsFromDiskCache)
{
    CFileItem* item = d->containers.itemForFile(source);
    if (!item)
        return false;
    if (QThread::currentThread() != thread()) {
        bool removed = false;
        return QMetaObject::invokeMethod(this, "removeBySourcePath", Qt::BlockingQueuedConnection,
                                         Q_RETURN_ARG(bool, removed), Q_ARG(QFileInfo, source),
                                         Q_ARG(bool, bEraseItemsFromDiskCache));
    }
    const int row = d->containers.indexOf(item);
    if (row >= 0 && removeAt(row, 1, bEraseItemsFromDiskCache))
        return true;
    return d->containers.removeFromPending(item);
}

bool CFilesCollectionList::doRemoveFromApproved(CFileItem* pItm, bool bEraseItemsFromDiskCache)
{
    return removeAt(d->containers.indexOf(pItm), 1, bEraseItemsFromDiskCache);
}

void CFilesCollectionList::itemAttributeChanged(QString strKey, int nAttribute)
{
    if (strKey.isEmpty())
        return;
    const int row = d->containers.indexOf(d->containers.itemForKey(strKey));
    if (row == -1)
        return;
    if (nAttribute == faProcessingStatus) {
        const CAbstractFileItemPtr item = d->containers.itemPtrAt(row);
        if (item && item->attribute(faProcessingStatus).toInt() == ItemProcessed) {
            // A slot: a failure to add the output is logged, never thrown on.
            try {
                addProcessedResult(item);
            } catch (const std::exception& e) {
                ORVO_LOG('E', "Processed output of " << fileItem(item)->sourcePath()
                                                     << " not added: " << e.what());
            }
        }
    }
    emit itemAttributeChanged(row, nAttribute);
}

int CFilesCollectionList::count() const
{
    return d->containers.count();
}

CFileItem* CFilesCollectionList::itemAt(int row) const
{
    return fileItem(d->containers.itemPtrAt(row));
}

const CAbstractFileItemPtr& CFilesCollectionList::itemPtrAt(int row) const
{
    return d->containers.itemPtrAt(row);
}

int CFilesCollectionList::indexOf(const CFileItem* item) const
{
    return d->containers.indexOf(item);
}

int CFilesCollectionList::indexOfFile(const QFileInfo& file) const
{
    return d->containers.indexOf(d->containers.itemForFile(file));
}

bool CFilesCollectionList::containsFile(const QFileInfo& file) const
{
    return d->containers.itemForFile(file) != nullptr;
}

CFileItem* CFilesCollectionList::itemForFile(const QFileInfo& file) const
{
    return d->containers.itemForFile(file);
}

CFileItem* CFilesCollectionList::itemForKey(const QString& key) const
{
    return d->containers.itemForKey(key);
}

void CFilesCollectionList::clear()
{
    {
        QMutexLocker lock(&d->preparedLock);
        d->prepared.clear();
    }
    d->containers.clear();
    d->containers.reserve();
}

void CFilesCollectionList::squeeze()
{
    d->containers.squeeze();
}

int CFilesCollectionList::tryLockPending()
{
    return d->containers.tryLockPending();
}

int CFilesCollectionList::mergePending(const std::function<void(const CFileItem&)>& visit)
{
    return d->containers.mergePending(d->provider, visit);
}
