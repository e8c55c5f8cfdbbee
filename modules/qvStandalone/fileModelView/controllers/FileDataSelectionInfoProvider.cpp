/*
 * Sums up a browser's selection in two ways, both by walking the controller's selected items. The
 * basic query answers yes or no questions by asking the controller about each item and stops once
 * nothing is left to learn. The extended query works out per item whether its source and its
 * processed file exist, then passes those two answers to one helper per requested purpose, which
 * sorts the item into a map keyed by purpose. No state is kept between calls, but a removal
 * request also sets a mark on the file items themselves.
 */
#include "modules/qvStandalone/fileModelView/controllers/FileDataSelectionInfoProvider.h"

#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QFile>
#include <QSize>

namespace {
const char kSource[] = "FileDataSelectionInfoProvider.cpp";
constexpr int kNullControllerAssertLine = 41;
constexpr int kNullItemAssertLine = 52;
constexpr int kExtendedNullItemAssertLine = 98;
constexpr int kDisplayKindAssertLine = 171;
constexpr int kRemovalKindAssertLine = 199;

using Info = CFileDataSelectionInfoProvider;

// Only a source item is split by `processedExists`; a processed output has one group whatever its
// value, and other kinds leave the record unchanged. Megapixels are not touched here.
void countByGroup(const CAbstractFileItemPtr& item, FileItemsSelectionInfo& record, bool processedExists)
{
    SelectionGroupCounts* group = nullptr;
    if (item->kind == ProcessedOutputItem)
        group = &record.processedOutputs;
    else if (item->kind == SourceItem)
        group = processedExists ? &record.processedSources : &record.unprocessedSources;
    if (group) {
        ++group->count;
        ++group->fileCount;
    }
}

// An item without a current buddy counts as having no processed file, so a true result also
// guarantees that the buddy was not null.
bool processedFileExists(const CAbstractFileItemPtr& item)
{
    const QSharedPointer<CFileItem> buddy = item->currentBuddy();
    return buddy && QFile::exists(buddy->attribute(faSourcePath).toString());
}
} // namespace

Info::BasicInfoTypes Info::selectionInfo(const IFileDataModelControllerInterface* controller)
{
    BasicInfoTypes flags;
    ORVO_ASSERT(controller, kSource, kNullControllerAssertLine, "null controller");
    if (!controller)
        return flags;
    const BasicInfoTypes all = HasSelectedItem | HasShownFile | HasDeletableItem | HasSourceFile;
    // Each question is asked only until one item answers yes. If the first item yields
    // HasSelectedItem and HasSourceFile (1 + 8 = 9), later items are asked only the other two, and
    // the loop ends at 15.
    for (const CAbstractFileItemPtr& item : controller->selectedItems()) {
        if (!item) {
            ORVO_ASSERT(false, kSource, kNullItemAssertLine, "null item");
            ::ORVO_Lumetrav1::logAssertionSignature(Q_FUNC_INFO);
            continue;
        }
        if (!flags.testFlag(HasSelectedItem) && controller->isItemSelected(item))
            flags |= HasSelectedItem;
        if (!flags.testFlag(HasSourceFile) && controller->sourceFileExists(item))
            flags |= HasSourceFile;
        if (!flags.testFlag(HasShownFile) && controller->displayFileExists(item))
            flags |= HasShownFile;
        if (!flags.testFlag(HasDeletableItem) && controller->canDelete(item))
            flags |= HasDeletableItem;
        if (flags == all)
            break;
    }
    return flags;
}

double Info::megapixelsOf(const CAbstractFileItemPtr& item)
{
    if (!item)
        return 0.0;
    const QSize size = item->attribute(faImageSize).toSize();
    // Dividing first moves the product into floating point, so large images cannot overflow int:
    // 6000 x 4000 gives 0.006 * 4000 = 24 megapixels.
    return size.width() / 1000000.0 * size.height();
}

void Info::fillInfoSourceExistence(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                                   bool sourceExists, bool processedExists)
{
    if (sourceExists) {
        FileItemsSelectionInfo& record = info[ExistingSourceItems];
        countByGroup(item, record, processedExists);
        record.items.append(item);
    } else {
        // Missing sources are listed without counts, under their own key, even though the caller
        // tests only ExistingSourceItems.
        info[MissingSourceItems].items.append(item);
    }
}

void Info::fillInfoProcessing(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                              bool sourceExists)
{
    // Everything that is not a source item with an existing file goes to the unprocessable list.
    // Whether a processed file exists plays no part, so an already processed source is still
    // counted here.
    if (item->kind == SourceItem && sourceExists) {
        FileItemsSelectionInfo& record = info[ProcessableItems];
        ++record.unprocessedSources.count;
        ++record.unprocessedSources.fileCount;
        record.unprocessedSources.megapixels += megapixelsOf(item);
        record.items.append(item);
    } else {
        info[UnprocessableItems].items.append(item);
    }
}

void Info::fillInfoDisplayInShell(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                                  bool sourceExists, bool processedExists)
{
    // The lookup creates the entry even when neither file exists, so callers must read the counts
    // and not rely on the key being present.
    FileItemsSelectionInfo& record = info[DisplayInShellItems];
    if (item->kind == ProcessedOutputItem) {
        if (sourceExists) {
            ++record.processedOutputs.count;
            ++record.processedOutputs.fileCount;
        }
    } else if (item->kind == SourceItem) {
        // For a source item either file is enough, while a processed output needs its own file.
        if (sourceExists || processedExists) {
            ++record.unprocessedSources.count;
            ++record.unprocessedSources.fileCount;
        }
    } else {
        ORVO_ASSERT(false, kSource, kDisplayKindAssertLine, "unexpected item kind");
        ::ORVO_Lumetrav1::logAssertionSignature(Q_FUNC_INFO);
    }
}

void Info::fillInfoRemoval(const CAbstractFileItemPtr& item, FileItemsSelectionInfo& withSize,
                           FileItemsSelectionInfo& withoutSize, bool processedExists)
{
    if (item->kind != SourceItem) {
        ORVO_ASSERT(false, kSource, kRemovalKindAssertLine, "unexpected item kind");
        ::ORVO_Lumetrav1::logAssertionSignature(Q_FUNC_INFO);
        return;
    }
    // The same group is chosen in both records so that their counts stay equal; only the sized one
    // gains megapixels. A 24 megapixel source with a processed file adds 1 item, 1 file and 24.0
    // to `withSize.processedSources`, but just 1 and 1 to `withoutSize.processedSources`.
    SelectionGroupCounts& sized = processedExists ? withSize.processedSources : withSize.unprocessedSources;
    SelectionGroupCounts& plain =
        processedExists ? withoutSize.processedSources : withoutSize.unprocessedSources;
    ++sized.count;
    ++sized.fileCount;
    sized.megapixels += megapixelsOf(item);
    ++plain.count;
    ++plain.fileCount;
}

Info::ExtendedDetailedInfoMap Info::selectionInfo(const IFileDataModelControllerInterface* controller,
                                                  ExtendedInfoTypes requested)
{
    ExtendedDetailedInfoMap info;
    ORVO_ASSERT(controller, kSource, kNullControllerAssertLine, "null controller");
    if (!controller)
        return info;
    // Removal data needs all three flags together; any one or two of them add nothing to the map.
    const bool removal = requested.testFlag(RemovalItemsWithSize) && requested.testFlag(RemovalRequest) &&
                         requested.testFlag(RemovalItems);
    for (const CAbstractFileItemPtr& item : controller->selectedItems()) {
        if (!item) {
            ORVO_ASSERT(false, kSource, kExtendedNullItemAssertLine, "null item");
            ::ORVO_Lumetrav1::logAssertionSignature(Q_FUNC_INFO);
            continue;
        }
        // Both answers are taken once per item, so every purpose below judges it by the same
        // state.
        const bool sourceExists = ::sourceFileExists(item);
        const bool processedExists = processedFileExists(item);
        if (requested.testFlag(ExistingSourceItems))
            fillInfoSourceExistence(item, info, sourceExists, processedExists);
        if (requested.testFlag(ProcessableItems))
            fillInfoProcessing(item, info, sourceExists);
        if (requested.testFlag(ExistingItemsByKind) && sourceExists) {
            // The entry is created only here, so the key is absent when no selected item has an
            // existing source.
            FileItemsSelectionInfo& record = info[ExistingItemsByKind];
            countByGroup(item, record, processedExists);
            record.items.append(item);
        }
        if (requested.testFlag(DisplayInShellItems))
            fillInfoDisplayInShell(item, info, sourceExists, processedExists);
        if (removal) {
            FileItemsSelectionInfo& withSize = info[RemovalItemsWithSize];
            // QMap keeps its nodes in place on insertion, so `withSize` stays valid when this
            // lookup adds a second entry.
            FileItemsSelectionInfo& withoutSize = info[RemovalItems];
            if (sourceExists || processedExists) {
                withSize.items.append(item);
                withoutSize.items.append(item);
                if (sourceExists)
                    item->setAttribute(faSelectionMark, true, false);
                // The buddy can be dereferenced because `processedExists` is true only when it was
                // found non-null.
                if (processedExists)
                    item->currentBuddy()->setAttribute(faSelectionMark, true, false);
                fillInfoRemoval(item, withSize, withoutSize, processedExists);
            }
        }
    }
    return info;
}
