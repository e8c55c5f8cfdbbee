#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QMetaType>

class IFileDataModelControllerInterface;

/// Counts of one group of selected items.
struct SelectionGroupCounts
{
    int count = 0;
    double megapixels = 0.0;
    int fileCount = 0;
};

/// The selected items concerned by one purpose, with counts by group.
struct FileItemsSelectionInfo
{
    /// Source items whose processed file does not exist.
    SelectionGroupCounts unprocessedSources;
    /// Source items whose processed file exists.
    SelectionGroupCounts processedSources;
    SelectionGroupCounts processedOutputs;
    QList<CAbstractFileItemPtr> items;
};

/// What the current selection of a browser allows: cheap flags for the main
/// window's buttons, and on demand the items concerned by each purpose.
class CFileDataSelectionInfoProvider
{
public:
    enum BasicInfoType
    {
        HasSelectedItem = 1,
        HasShownFile = 2,
        HasDeletableItem = 4,
        HasSourceFile = 8,
    };
    Q_DECLARE_FLAGS(BasicInfoTypes, BasicInfoType)

    enum ExtendedInfoType
    {
        ExistingSourceItems = 1,
        ProcessableItems = 2,
        MissingSourceItems = 4,
        UnprocessableItems = 8,
        ExistingItemsByKind = 16,
        DisplayInShellItems = 32,
        RemovalItemsWithSize = 64,
        RemovalRequest = 128,
        RemovalItems = 256,
    };
    Q_DECLARE_FLAGS(ExtendedInfoTypes, ExtendedInfoType)

    using ExtendedDetailedInfoMap = QMap<ExtendedInfoType, FileItemsSelectionInfo>;

    static BasicInfoTypes selectionInfo(const IFileDataModelControllerInterface* controller);
    static ExtendedDetailedInfoMap selectionInfo(const IFileDataModelControllerInterface* controller,
                                                 ExtendedInfoTypes requested);

    static void fillInfoSourceExistence(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                                        bool sourceExists, bool processedExists);
    static void fillInfoProcessing(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                                   bool sourceExists);
    static void fillInfoDisplayInShell(const CAbstractFileItemPtr& item, ExtendedDetailedInfoMap& info,
                                       bool sourceExists, bool processedExists);
    static void fillInfoRemoval(const CAbstractFileItemPtr& item, FileItemsSelectionInfo& withSize,
                                FileItemsSelectionInfo& withoutSize, bool processedExists);

    /// The item's image size in megapixels.
    static double megapixelsOf(const CAbstractFileItemPtr& item);

    CFileDataSelectionInfoProvider() = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CFileDataSelectionInfoProvider::BasicInfoTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(CFileDataSelectionInfoProvider::ExtendedInfoTypes)
Q_DECLARE_METATYPE(CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap)
