/*
 * Builds the module choice dialog from groups of photos and runs its downloads. Each group becomes
 * a list of rows, one per non-empty module id plus a closing row for no correction, and the module
 * rows listen to one download manager. Downloads start from the checked rows; the manager's
 * signals reach the rows, which pick out their own by download id, and a row's change of state
 * then updates equal rows in other lists and the bottom buttons. Save accepts the dialog once each
 * list has a usable choice, and checkedCafs gives the result.
 */
#include "modules/qvStandalone/cafDialog/CafDialog.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"

#include <UtilsDllLumetrav1/AppStyle.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

// Outside any namespace: the macro declares the resource's initialiser.
static void initResources()
{
    // Resources linked in from a static library are not registered on their own, so this has to
    // run before anything in them is read.
    Q_INIT_RESOURCE(cafDialog);
}

// The order matters: buildForm creates the buttons that the connects need, and the manager must
// exist before fillCafLists wires the rows to it.
CCafDialog::CCafDialog(const CafGroups& groups, const CafGroupNames& names, QWidget* parent)
    : ORVO_Lumetrav1::CVNBaseDialog(parent)
{
    initResources();
    buildForm();
    connect(m_cancelButton, &QPushButton::clicked, this, &CCafDialog::reject);
    connect(m_closeButton, &QPushButton::clicked, this, &CCafDialog::reject);
    connect(m_downloadButton, &QPushButton::clicked, this, &CCafDialog::onDownloadButtonPressed);
    connect(m_cancelDownloadButton, &QPushButton::clicked, this, &CCafDialog::onCancelDownloadButtonPressed);
    connect(m_saveButton, &QPushButton::clicked, this, &CCafDialog::accept);
    m_downloadManager = new CDownloadManager;
    // Connected before any row is, and Qt calls direct connections in the order they were made, so
    // the dialog logs or warns about an error before the row changes its state.
    connect(m_downloadManager, &CDownloadManager::error, this, &CCafDialog::onDownloadError);
    fillCafLists(groups, names);
}

CCafDialog::~CCafDialog()
{
    // A download still running (Save while an unchecked row downloads) ends with the manager.
    m_downloadManager->disconnect(this);
    // The manager was created without a parent, so it has to be released here. Deletion waits for
    // the event loop, which lets a manager signal that is still being delivered finish first.
    m_downloadManager->deleteLater();
}

void CCafDialog::buildForm()
{
    setObjectName(QStringLiteral("CafDialog"));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    setFixedSize(610, 609);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(ORVO_Lumetrav1::readQss(QStringLiteral(":/qss/cafDialog.qss")));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("wRoundedFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* main = new QVBoxLayout(frame);
    main->setObjectName(QStringLiteral("verticalLayout_3"));
    // The list area is as wide as the dialog: side margins would push it
    // past the right edge.
    const QMargins margins = main->contentsMargins();
    main->setContentsMargins(0, margins.top(), 0, margins.bottom());

    auto* header = new QWidget(frame);
    header->setObjectName(QStringLiteral("wHeader"));
    // The fixed vertical policy keeps the header from taking spare height. Of the 48 pixels, the
    // margins below use 11 + 13, leaving 24 for the title and the close button.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->setMinimumHeight(48);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(8, 11, 8, 13);
    // This spacer and its twin after the title stretch equally, so the title is centred in what
    // the close button leaves free: at width 610 its middle is at 8 + (594 - 16) / 2 = 297, 8
    // pixels left of the true centre.
    headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("lbTop"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    headerLayout->addWidget(title);
    headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* closeHolder = new QWidget(header);
    closeHolder->setObjectName(QStringLiteral("widget"));
    auto* closeLayout = new QVBoxLayout(closeHolder);
    closeLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    closeLayout->setSpacing(0);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    m_closeButton = new QPushButton(closeHolder);
    m_closeButton->setObjectName(QStringLiteral("pbCloseDialog"));
    m_closeButton->setFixedSize(16, 16);
    // Push buttons in a dialog are auto-default unless told otherwise. As the first button
    // created, this one could become the default, and Enter would then close the dialog and drop
    // the choices.
    m_closeButton->setAutoDefault(false);
    m_closeButton->setFlat(true);
    closeLayout->addWidget(m_closeButton);
    headerLayout->addWidget(closeHolder);
    main->addWidget(header);

    auto* descriptionBg = new QWidget(frame);
    descriptionBg->setObjectName(QStringLiteral("mDescriptionLabelBgWidget"));
    auto* descriptionLayout = new QHBoxLayout(descriptionBg);
    descriptionLayout->setObjectName(QStringLiteral("horizontalLayout"));
    descriptionLayout->setContentsMargins(20, 20, 20, 32);
    auto* description = new QLabel(descriptionBg);
    description->setObjectName(QStringLiteral("label"));
    description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    description->setWordWrap(true);
    descriptionLayout->addWidget(description);
    main->addWidget(descriptionBg);

    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    scroll->setMinimumSize(610, 0);
    scroll->setMaximumSize(610, 16777215);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With no horizontal bar, a row wider than the area is cut off, not scrolled to.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the holder follow the viewport's width and grow as lists are added later; otherwise it
    // would keep the size it has now, when it is still empty.
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget takes ownership. Its layout is set before that
    // call, as QScrollArea needs in order to size and show the content properly.
    m_listsHolder = new QWidget;
    m_listsHolder->setObjectName(QStringLiteral("cafForFilesLists"));
    m_listsLayout = new QVBoxLayout(m_listsHolder);
    m_listsLayout->setObjectName(QStringLiteral("vboxLayout"));
    m_listsLayout->setSpacing(25);
    scroll->setWidget(m_listsHolder);
    main->addWidget(scroll);
    // Takes up the height that few or short lists leave over, so the button bar stays at the
    // bottom edge.
    main->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* bottom = new QWidget(frame);
    bottom->setObjectName(QStringLiteral("mBottomWidget"));
    bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bottom->setFixedHeight(78);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottomLayout->setSpacing(20);
    bottomLayout->setContentsMargins(20, 0, 20, 0);
    auto* bottomBg = new QWidget(bottom);
    bottomBg->setObjectName(QStringLiteral("mBottomWidgetBg"));
    auto* buttons = new QHBoxLayout(bottomBg);
    buttons->setObjectName(QStringLiteral("horizontalLayout_4"));
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The object name is what style sheet rules can select a button by, so renaming one can lose
    // its look.
    const auto makeButton = [bottomBg](const char* name, QSizePolicy::Policy horizontal) {
        auto* button = new QPushButton(bottomBg);
        button->setObjectName(QLatin1String(name));
        button->setSizePolicy(horizontal, QSizePolicy::Fixed);
        button->setMinimumHeight(36);
        button->setFlat(true);
        button->setDefault(false);
        return button;
    };
    // Download, Cancel Download and Save stay auto-default, as a dialog's
    // buttons are: the one the keyboard has reached answers Return and Enter.
    // Cancel takes no focus, so the keyboard cancels with Escape.
    m_cancelButton = makeButton("cancelButton", QSizePolicy::Fixed);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_cancelButton);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // This button and Cancel Download sit side by side but act as one place in the row:
    // updateBottomButtons shows exactly one of them at a time.
    m_downloadButton = makeButton("downloadButton", QSizePolicy::Preferred);
    buttons->addWidget(m_downloadButton);
    m_cancelDownloadButton = makeButton("cancelDownloadButton", QSizePolicy::Preferred);
    buttons->addWidget(m_cancelDownloadButton);
    m_saveButton = makeButton("saveButton", QSizePolicy::Fixed);
    buttons->addWidget(m_saveButton);
    bottomLayout->addWidget(bottomBg);
    main->addWidget(bottom);

    setWindowTitle(tr("Orvo Optical Module selection"));
    title->setText(tr("Orvo Optics Modules"));
    description->setText(tr(
        "Orvo Optical Modules are needed to apply custom optical corrections specific to your equipment. \n"
        "Note that sometimes multiple modules will be applicable to some of your images.\n"
        "Please select, download and save the one that correspond to your gear."));
    m_cancelButton->setText(tr("Cancel"));
    m_downloadButton->setText(tr("Download Selection"));
    m_cancelDownloadButton->setText(tr("Cancel Download"));
    m_saveButton->setText(tr("Save"));
}

// Adds to the lists already present and does not clear them, so a second call shows its groups
// below the first ones. The groups come from a QHash, so the order of the lists on screen is not
// fixed.
void CCafDialog::fillCafLists(const CafGroups& groups, const CafGroupNames& names)
{
    CAFUserDecisionsStorage& storage = CAFUserDecisionsStorage::instance();
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
        // Empty when the group has no stored choice. Rows with an empty id are skipped below, so
        // in that case no row is marked as currently used.
        const QString decided = storage.decision(group.key());
        const CafNames groupNames = names.value(group.key());
        QList<CCafItem*> items;
        for (const QString& cid : group.key()) {
            // An id the database does not know has no module to offer.
            if (cid.isEmpty())
                continue;
            // The state passed here is only the starting value: the row's constructor replaces it
            // when the module is out of date or its file is already on disk.
            auto* item = new CCafItem(cid, groupNames.value(cid), CCafItem::eToBeDownloaded,
                                      cid == decided ? CCafItem::CurrentlyUsed : 0, this);
            // Each module row hears the signals of all downloads and compares the id with its own,
            // so the progress of one module leaves the other rows untouched.
            connect(m_downloadManager, &CDownloadManager::progressChanged, item,
                    &CCafItem::onProgressChanged);
            connect(m_downloadManager, &CDownloadManager::downloaded, item, &CCafItem::onDownloaded);
            connect(m_downloadManager, &CDownloadManager::error, item, &CCafItem::onDownloadError);
            // Connected ahead of updateBottomButtons, so rows in other groups have already taken
            // over the finished module when the buttons are worked out for this row.
            connect(item, &CCafItem::moduleStateChanged, this, [this, item](CCafItem::ModuleState state) {
                if (state == CCafItem::eDownloaded)
                    shareDownloadedModule(item);
            });
            connect(item, &CCafItem::moduleStateChanged, this, &CCafDialog::updateBottomButtons);
            items << item;
        }
        // The flag makes the row's constructor skip the out of date and file checks, so the state
        // stays eNotApplied and choosing this row never asks for a download.
        items << new CCafItem(QString(), tr("None of the above (correction won't be applied)"),
                              CCafItem::eNotApplied, CCafItem::NoneOfTheAbove, this);
        auto* list = new CafListWidget(items, group.value(), this);
        connect(list, &CafListWidget::checkedCafChanged, this, &CCafDialog::updateBottomButtons);
        m_lists << list;
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_listsLayout->addWidget(list);
    }
    // Rows may have changed state in their constructors, before anything was connected to them, so
    // the buttons are set once by hand.
    updateBottomButtons();
}

QHash<QStringList, QString> CCafDialog::checkedCafs() const
{
    QHash<QStringList, QString> checked;
    for (const CafListWidget* list : m_lists) {
        const CCafItem* item = list->checkedCaf();
        // An unchecked list and "None of the above" both give an empty id. After Save the two
        // cannot be confused, since Save is enabled only while each list has a checked row.
        checked.insert(list->groupKey(), item ? item->cid() : QString());
    }
    return checked;
}

// Looks at the stored decisions, not at the check marks, so a choice made in the dialog counts
// only once it is stored. With no lists at all the answer is eAllChoicesApplied.
CCafDialog::CafModuleUsingState CCafDialog::cafModuleUsingState() const
{
    const CAFUserDecisionsStorage& storage = CAFUserDecisionsStorage::instance();
    for (const CafListWidget* list : m_lists)
        if (storage.decision(list->groupKey()).isEmpty())
            return eNotAllChoicesApplied;
    return eAllChoicesApplied;
}

// Save depends on the checked rows only, the download buttons on all rows. If the checked row is
// downloaded while an unchecked one still downloads, Save is enabled and Cancel Download is shown.
// If the checked row is still to be downloaded and nothing runs, Save is disabled and Download
// Selection is enabled.
void CCafDialog::updateBottomButtons()
{
    bool allReady = true;
    bool anyDownloading = false;
    for (const CafListWidget* list : qAsConst(m_lists)) {
        const CCafItem* checked = list->checkedCaf();
        // An out of date module blocks Save just as a missing one does, until it is downloaded
        // again or another row is checked.
        if (!checked ||
            (checked->state() != CCafItem::eDownloaded && checked->state() != CCafItem::eNotApplied))
            allReady = false;
        for (const CCafItem* item : list->cafItems())
            anyDownloading = anyDownloading || item->state() == CCafItem::eDownloading;
    }
    m_saveButton->setEnabled(allReady);
    m_downloadButton->setEnabled(!allReady || anyDownloading);
    m_downloadButton->setVisible(!anyDownloading);
    m_cancelDownloadButton->setVisible(anyDownloading);
}

// Each setState here signals moduleStateChanged and so re-enters this method for the changed row.
// That ends by itself, because a row already set to eDownloaded no longer matches the states
// below. A row in eDownloading is left to its own download.
void CCafDialog::shareDownloadedModule(const CCafItem* downloaded)
{
    // Groups of different bodies on one mount list the same module: once its
    // file is here, their rows need no download of their own.
    for (const CafListWidget* list : qAsConst(m_lists))
        for (CCafItem* item : list->cafItems())
            if (item != downloaded && item->cid() == downloaded->cid() &&
                (item->state() == CCafItem::eToBeDownloaded || item->state() == CCafItem::eOutOfDate ||
                 item->state() == CCafItem::eNetworkFailure))
                item->setState(CCafItem::eDownloaded);
}

void CCafDialog::onDownloadButtonPressed()
{
    // A module several groups chose is fetched once; the others take it when it arrives.
    QSet<QString> started;
    for (const CafListWidget* list : qAsConst(m_lists)) {
        CCafItem* checked = list->checkedCaf();
        // Rows in eOutOfDate and eNetworkFailure pass this test, so pressing the button again is
        // also the retry. If the checked ids are A, A and B, two downloads start.
        if (checked && checked->state() != CCafItem::eDownloaded &&
            checked->state() != CCafItem::eNotApplied && checked->state() != CCafItem::eDownloading &&
            !started.contains(checked->cid())) {
            // Noted before the start is attempted, so a module that fails at once is not tried
            // again for the next group during the same press.
            started.insert(checked->cid());
            startDownload(checked);
        }
    }
}

void CCafDialog::startDownload(CCafItem* item)
{
    const QString destination = ORVO_Lumetrav1::CStorageLocation::getCafModulesPathCurrent() +
                                QDir::separator() + item->cid() + ".caf";
    // An empty folder in the module's place (rmdir takes nothing else) would refuse the download.
    QDir().rmdir(destination);
    CDownloadManager::DownloadStatus status = CDownloadManager::eNoError;
    const QString id = m_downloadManager->downloadFromUrl(
        cafModuleDownloadUrl(item->cid()), destination, &status,
        Singleton<CAFModulesManager>::instance()->moduleChecksum(item->cid()));
    // Success needs both a clean status and an id, since a row without an id could not recognise
    // its signals. A clean status with an empty id is reported as eSaveError.
    if (status != CDownloadManager::eNoError || id.isEmpty()) {
        // A request that fails at once (a missing file in a local module
        // store) never reports on the row: show it as a failed download,
        // which the next Download Selection retries.
        if (status == CDownloadManager::eNetworkError)
            item->setState(CCafItem::eNetworkFailure);
        // Called directly, so no row hears of this error, and the dialog only logs or warns. After
        // anything but a network error the row keeps its state and can be tried again.
        onDownloadError(QString(),
                        status == CDownloadManager::eNoError ? CDownloadManager::eSaveError : status);
        return;
    }
    item->onDownloadStarted(id);
}

// The buttons are not touched here; they change when a row reports a new state.
void CCafDialog::onCancelDownloadButtonPressed()
{
    m_downloadManager->cancelAll();
}

// The id is not used, because the row concerned handles the same signal itself. Only a write error
// opens a message: a network error shows on the row as eNetworkFailure, and other codes are just
// logged.
void CCafDialog::onDownloadError(QString downloadID, CDownloadManager::DownloadStatus error)
{
    switch (error) {
    case CDownloadManager::eNetworkError:
        ORVO_LOG('E', "Failed to download CAF file");
        break;
    case CDownloadManager::eSaveError:
        ORVO_LOG('E', "Cannot write CAF file to disk");
        ORVO_Lumetrav1::CMessageBox::warning(
            this, tr("The download failed because the file cannot be written on disk."), 148);
        break;
    default:
        ORVO_LOG('D', "Unknown download error occurred in CAF dialog: " << int(error));
        break;
    }
}

// Cancel, the close button and Escape all end here, so downloads are cancelled before the dialog
// hides. Save goes through accept instead and leaves a running download until the dialog is
// destroyed.
void CCafDialog::reject()
{
    m_downloadManager->cancelAll();
    QDialog::reject();
}

void CCafDialog::showEvent(QShowEvent* event)
{
    ORVO_Lumetrav1::CVNBaseDialog::showEvent(event);
}
