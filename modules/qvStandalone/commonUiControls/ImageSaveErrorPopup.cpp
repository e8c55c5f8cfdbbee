/*
 * Shows failed files in a balloon that grows upward from a point just above the widget that opened
 * it. showErrors() builds the popup from the collection, shows it, waits for closed() and then
 * deletes it. Errors added meanwhile reach addError() through errorWasAdded and queue
 * moveToPointerPoint(), which enlarges the window until the list needs no scrolling or the top of
 * the screen is reached. m_groups ties a result code to its header and layout, while the counts in
 * the headers come from the collection. placement() and outline() both start from m_anchor, so the
 * arrow stays on the link even when the body is shifted sideways.
 */
#include "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/BalloonMenu.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Wait.h>
#include <UtilsDllLumetrav1/WindowShape.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// Kept outside the namespace below because Q_INIT_RESOURCE declares an external function and does
// not work inside a namespace.
static void registerCommonUiControlsResources()
{
    Q_INIT_RESOURCE(commonUiControls);
}

namespace {
// The comma expression runs the registration during static initialisation and then yields true, so
// the icons exist before a popup is constructed.
const bool g_resourcesRegistered = (registerCommonUiControlsResources(), true);
const char kSource[] = "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.cpp";
const int kNoErrorsLine = 61;
const int kIconLine = 62;
const int kScreenLine = 63;
const int kLayoutLine = 67;
const int kContentsLayoutLine = 68;
const int kGroupLayoutLine = 121;
const int kGroupLabelLine = 139;
const int kHeaderCountLine = 160;

// A QPointer goes back to null by itself when the popup is destroyed, which lets showErrors() open
// the next one without a reset.
QPointer<CImageSaveErrorPopup> g_openPopup;

// A file name cut in the middle to the width the popup gives it, whole in
// its tool tip: a long name would otherwise be clipped at the popup's edge,
// losing its end and number, and widen the list past the headers' wrapping.
class ElidedFileNameLabel : public QLabel
{
public:
    ElidedFileNameLabel(const QString& name, QWidget* parent) : QLabel(name, parent), m_name(name)
    {
        setTextFormat(Qt::PlainText); // a file name, shown as written
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString& name() const { return m_name; }
    // A zero minimum width lets the layout make the label narrower than its text. QLabel's own
    // hint would hold the row at the width of the whole name.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    // Elides from m_name and not from text(), so a label that widens again gets its characters
    // back. The text is set just when it differs, because setText() asks for another layout.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const QString shown = fontMetrics().elidedText(m_name, Qt::ElideMiddle, width());
        if (shown != text())
            setText(shown);
        setToolTip(shown == m_name ? QString() : ORVO_Lumetrav1::plainTextToolTip(m_name));
    }

private:
    const QString m_name;
};
} // namespace

namespace Ui {
/// The widgets of the error popup.
struct ErrorDialog
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* headerWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* closeWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* closeButton = nullptr;
    QLabel* headerLabel = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* scrollAreaWidgetContentsLayout = nullptr;

    void setupUi(QWidget* popup)
    {
        // The constructor's style sheet selects QWidget#ErrorDialog, so those rules depend on this
        // object name.
        if (popup->objectName().isEmpty())
            popup->setObjectName(QStringLiteral("ErrorDialog"));
        popup->resize(286, 141);
        // Equal minimum and maximum widths fix the popup at 286 pixels. The height may go up to
        // 585 until applyGeometry() sets limits of its own.
        popup->setMinimumSize(286, 0);
        popup->setMaximumSize(286, 585);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(popup->sizePolicy().hasHeightForWidth());
        popup->setSizePolicy(policy);

        verticalLayout_2 = new QVBoxLayout(popup);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        headerWidget = new QWidget(popup);
        headerWidget->setObjectName(QStringLiteral("headerWidget"));
        verticalLayout_3 = new QVBoxLayout(headerWidget);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        closeWidget = new QWidget(headerWidget);
        closeWidget->setObjectName(QStringLiteral("closeWidget"));
        horizontalLayout_2 = new QHBoxLayout(closeWidget);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_2->addItem(new QSpacerItem(463, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        closeButton = new QToolButton(closeWidget);
        closeButton->setObjectName(QStringLiteral("closeButton"));
        closeButton->setFixedSize(16, 16);
        horizontalLayout_2->addWidget(closeButton);
        verticalLayout_3->addWidget(closeWidget);
        headerLabel = new QLabel(headerWidget);
        headerLabel->setObjectName(QStringLiteral("headerLabel"));
        verticalLayout_3->addWidget(headerLabel);
        verticalLayout_2->addWidget(headerWidget);

        scrollArea = new QScrollArea(popup);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        // The bar stays hidden until enterEvent() allows it. Its range is still maintained while
        // hidden, and moveToPointerPoint() reads that range to learn how much of the list is cut
        // off.
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setGeometry(0, 0, 283, 105);
        scrollAreaWidgetContentsLayout = new QVBoxLayout(scrollAreaWidgetContents);
        scrollAreaWidgetContentsLayout->setObjectName(QStringLiteral("scrollAreaWidgetContentsLayout"));
        scrollAreaWidgetContentsLayout->setSpacing(8);
        scrollAreaWidgetContentsLayout->setContentsMargins(0, 0, 15, 0);
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout_2->addWidget(scrollArea);
        // Index 1 is the scroll area, so extra height goes to the list and the header keeps its
        // own.
        verticalLayout_2->setStretch(1, 1);

        retranslateUi(popup);
    }

    void retranslateUi(QWidget*)
    {
        closeButton->setText(QString());
        headerLabel->setText(QCoreApplication::translate("ErrorDialog", "What went wrong?"));
    }
};
} // namespace Ui

CImageSaveErrorPopup::CImageSaveErrorPopup(ErrorCollection* collection, bool isImport, QPoint anchor,
                                           int screen)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_collection(collection), m_isImport(isImport), m_anchor(anchor), m_screen(screen),
      m_icon(QStringLiteral("://icons/photo_error_icon.svg")), m_ui(new Ui::ErrorDialog)
{
    ORVO_ASSERT(m_collection && m_collection->hasErrors(), kSource, kNoErrorsLine, nullptr);
    ORVO_ASSERT(!m_icon.pixmap(18, 18).isNull(), kSource, kIconLine, nullptr);
    ORVO_ASSERT(m_screen != -1, kSource, kScreenLine, nullptr);

    m_ui->setupUi(this);
    ORVO_ASSERT(layout(), kSource, kLayoutLine, nullptr);
    ORVO_ASSERT(m_ui->scrollAreaWidgetContents->layout() &&
                    m_ui->scrollAreaWidgetContents->layout()->objectName() ==
                        QLatin1String("scrollAreaWidgetContentsLayout"),
                kSource, kContentsLayoutLine, nullptr);

    // A light balloon: the application's dark style sheet must not reach inside.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf2));
    setPalette(pal);
    setStyleSheet(QStringLiteral(
        "QWidget#ErrorDialog { background-color: #f2f2f2; }"
        "QWidget#ErrorDialog QWidget { background: transparent; border: none; }"
        "QWidget#ErrorDialog QLabel#headerLabel { font-family: \"RobotoRegular\"; font-size: 18px; color: "
        "#222222;"
        " padding: 0 0 6px 0; }"
        "QWidget#ErrorDialog QToolButton#closeButton { image: url(:/icons/ErrorPopup/close.svg); }"
        "QWidget#ErrorDialog QToolButton#closeButton:hover { image: url(:/icons/ErrorPopup/close_hover.svg); "
        "}"
        "QWidget#ErrorDialog QScrollBar:vertical { background: transparent; width: 6px; }"
        "QWidget#ErrorDialog QScrollBar::handle:vertical { background: #b0b0b0; border-radius: 3px;"
        " min-height: 20px; }"
        "QWidget#ErrorDialog QScrollBar::add-line, QWidget#ErrorDialog QScrollBar::sub-line { height: 0px; "
        "}"));

    layout()->setContentsMargins(30, 5, 10, 10);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ORVO_Lumetrav1::CTranslucentWindowShape::install(this, [this] { return outline(); });
    // The arrow is drawn inside the window's lower edge, so the bottom margin grows by its height,
    // from 10 to 22, to keep the rows out of it.
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(margins.bottom() + m_arrowHeight);
    layout()->setContentsMargins(margins);

    // This expanding spacer must stay the last item: it pushes the groups to the top, and
    // addError() inserts new groups in front of it.
    m_ui->scrollAreaWidgetContentsLayout->addItem(
        new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    if (m_collection) {
        const ErrorCollection::Errors& errors = m_collection->errors();
        // No relayout is asked for here: the popup is not on screen yet, adjustSize() below covers
        // the whole fill, and showEvent() places the window.
        for (auto it = errors.cbegin(); it != errors.cend(); ++it)
            addError(it.key(), it.value(), false);
    }
    adjustSize();

    // The button does not hide the window. It emits closed(), which ends the wait in showErrors(),
    // and the popup is deleted there.
    connect(m_ui->closeButton, &QToolButton::clicked, this, &CImageSaveErrorPopup::closed);
    if (m_collection)
        connect(m_collection, &ErrorCollection::errorWasAdded, this,
                qOverload<ImageSaveResult, ErrorFile>(&CImageSaveErrorPopup::addError));
}

CImageSaveErrorPopup::~CImageSaveErrorPopup()
{
    // Drops a moveToPointerPoint() call that is still queued, so that it cannot run on a destroyed
    // popup.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this);
}

CImageSaveErrorPopup* CImageSaveErrorPopup::openPopup()
{
    return g_openPopup.data();
}

// Does nothing for a null anchor or while another popup is open. The popup points at the middle of
// the anchor's top edge, 3 pixels above it: a link at (100, 500) that is 80 wide gives (140, 497).
void CImageSaveErrorPopup::showErrors(QWidget* anchor, ErrorCollection* collection, bool isImport)
{
    if (!anchor || g_openPopup)
        return;
    const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
    const QPoint point(topLeft.x() + anchor->width() / 2, topLeft.y() - 3);
    const int screen = QApplication::desktop()->screenNumber(anchor);
    // Guarded, because events run while the popup is shown and waited for, and one of them may
    // destroy it.
    QPointer<CImageSaveErrorPopup> popup = new CImageSaveErrorPopup(collection, isImport, point, screen);
    g_openPopup = popup;
    popup->show();
    // A popup hidden again during show() has already emitted closed(). Waiting for the signal
    // after that would not end, so the wait is skipped.
    if (popup && popup->isVisible()) {
        ORVO_Lumetrav1::COperationCompletionWaiter waiter(popup, SIGNAL(closed()), false);
        waiter.startWaiting();
    }
    // If the popup is already gone the pointer is null and the delete does nothing.
    delete popup.data();
}

// The count is read from the collection and not from the rows, so during the initial fill a header
// has its final number from the first row on. Three files give "3 images couldn't be saved as "
// followed by the description of the code.
QString CImageSaveErrorPopup::groupHeader(ImageSaveResult error) const
{
    const int n = m_collection ? m_collection->files(error).size() : 0;
    ORVO_ASSERT(n > 0, kSource, kHeaderCountLine, nullptr);
    QString text =
        n < 2 ? tr("1 image couldn't be processed as ") : tr("%1 images couldn't be saved as ").arg(n);
    return text + imageSaveResultDescription(error);
}

void CImageSaveErrorPopup::addError(ImageSaveResult error, ErrorFile file)
{
    addError(error, file, true);
}

// Adds one row under the group of its code, creating the group on first use. Success and Canceled
// are not failures and get no row. Groups stand in the order their first error arrived, whereas
// m_groups is sorted by code.
void CImageSaveErrorPopup::addError(ImageSaveResult error, ErrorFile file, bool bRelayout)
{
    if (error == ImageSaveResult::Success || error == ImageSaveResult::Canceled)
        return;
    QVBoxLayout* contents = m_ui->scrollAreaWidgetContentsLayout;
    auto group = m_groups.find(error);
    if (group == m_groups.end()) {
        ORVO_ASSERT(contents->count() >= 1, kSource, kGroupLayoutLine, nullptr);
        auto* groupLayout = new QVBoxLayout();
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(contents->spacing());
        auto* header = new QLabel(this);
        header->setStyleSheet(
            QStringLiteral("QLabel{font-family: \"RobotoBold\";font-size: 14px;color: #666666;}"));
        header->setText(groupHeader(error));
        header->setWordWrap(true);
        header->setMaximumWidth(250);
        header->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        groupLayout->addItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        groupLayout->addWidget(header);
        // Inserts before the trailing spacer: with the spacer alone the index is 0, with two
        // groups present it is 2. qMax() keeps the index from going negative.
        contents->insertLayout(qMax(0, contents->count() - 1), groupLayout);
        group = m_groups.insert(error,
                                qMakePair(static_cast<QLabel*>(header), static_cast<QLayout*>(groupLayout)));
    } else {
        // The group has gained a file, so the number in its header has to be rebuilt.
        QLabel* header = group.value().first;
        ORVO_ASSERT(header, kSource, kGroupLabelLine, nullptr);
        if (header)
            header->setText(groupHeader(error));
    }

    auto* row = new QWidget(this);
    // Preferred, not Minimum: the row may be narrower than the whole name,
    // which its label then shortens.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto* icon = new ORVO_Lumetrav1::CIconViewer(row);
    icon->setIcon(m_icon);
    icon->setMandatoryImageSize(QSize(18, 18));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    icon->setFixedSize(18, 18);
    rowLayout->addWidget(icon);
    auto* name = new ElidedFileNameLabel(file, this);
    name->setObjectName(QStringLiteral("errorFileName"));
    name->setWordWrap(false);
    name->setStyleSheet(
        QStringLiteral("QLabel{font-family: \"RobotoLight\";font-size: 12px;color: #121212;}"));
    rowLayout->addWidget(name);
    // Takes the width left over beside a short name, which keeps the icon and the name at the
    // left.
    rowLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    group.value().second->addWidget(row);

    // Deferred to the event loop rather than run inside the signal. moveToPointerPoint() begins by
    // discarding what is queued for this popup, so a burst of errors can be settled in one pass.
    if (bRelayout)
        Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(0, this, "moveToPointerPoint", true);
}

// Centres the popup on the anchor with its bottom at the anchor's y, and adds 5 pixels of height
// per pass. With the anchor at (140, 497), a size of 286 by 141 and pass 1, the top is 497 - 5 -
// 141 = 351 and the left is -3, which is then moved to 0 on a screen starting there.
QRect CImageSaveErrorPopup::placement(int pass, const QRect& available, bool* clamped) const
{
    const int w = width();
    const int h = height();
    QRect r;
    r.setLeft(m_anchor.x() - w / 2);
    r.setRight(r.left() + w - 1);
    r.setBottom(m_anchor.y());
    r.setTop(m_anchor.y() - 5 * pass - h);
    if (r.height() > maximumHeight())
        r.setTop(r.bottom() - maximumHeight());
    *clamped = false;
    // Cutting the top is the one change reported through clamped, since it means there is no room
    // left to grow. The sideways shifts below keep the size and are not reported.
    if (r.top() < available.top()) {
        r.setTop(available.top());
        *clamped = true;
    }
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.right() > available.right())
        r.moveRight(available.right());
    return r;
}

void CImageSaveErrorPopup::applyGeometry(const QRect& rect)
{
    // setGeometry() is bound by the height limits of the previous call. setFixedHeight() then
    // replaces them and gives the full height while the top left corner stays. maximumHeight() in
    // the next placement() is therefore the height applied here.
    setGeometry(rect);
    setFixedHeight(rect.height());
}

// Grows the window until the scroll range is empty, then aligns it with the anchor through pass 0.
// If a later pass finds no more room, the last geometry is kept and the list scrolls.
void CImageSaveErrorPopup::moveToPointerPoint()
{
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this);
    QScrollBar* bar = m_ui->scrollArea->verticalScrollBar();
    if (!bar)
        return;
    // Falls back to the primary screen when the stored index no longer names one, for instance
    // after a monitor was unplugged.
    QScreen* screen = QGuiApplication::screens().value(m_screen, QGuiApplication::primaryScreen());
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const auto fits = [this, bar] {
        // Let the layouts settle so the scroll range reflects the current size.
        m_ui->scrollAreaWidgetContents->adjustSize();
        layout()->activate();
        return bar->minimum() == bar->maximum();
    };
    // Keeps the intermediate sizes from being painted. The loop leaves through break and not
    // return, so updates are switched on again at the end.
    setUpdatesEnabled(false);
    bool listFits = fits();
    for (int pass = 1; !listFits; ++pass) {
        bool clamped = false;
        const QRect r = placement(pass, available, &clamped);
        // Another pass would change nothing here. On pass 1 nothing has been applied yet, so
        // listFits is set to let the final placement still position the popup.
        if (r == geometry() || clamped) {
            listFits = pass == 1;
            break;
        }
        applyGeometry(r);
        listFits = fits();
        if (pass == 1 && !listFits) {
            // Take what the list still lacks in one step: each step lays out
            // every row, so growing a pixel at a time froze the window for
            // seconds with thousands of errors. The passes after this one are
            // left for what the step did not settle.
            QRect grown = geometry();
            // With a top of 351 and 300 pixels still hidden the new top is 51, but it is not moved
            // above the available area.
            grown.setTop(qMax(available.top(), grown.top() - (bar->maximum() - bar->minimum())));
            if (grown != geometry()) {
                applyGeometry(grown);
                listFits = fits();
            }
        }
    }
    if (listFits) {
        bool clamped = false;
        applyGeometry(placement(0, available, &clamped));
    }
    setUpdatesEnabled(true);
}

// Walks the layout to get the order on screen, which m_groups does not know. The trailing spacer
// has no layout and matches no group.
QList<ImageSaveResult> CImageSaveErrorPopup::shownCodes() const
{
    QList<ImageSaveResult> codes;
    QVBoxLayout* contents = m_ui->scrollAreaWidgetContentsLayout;
    for (int i = 0; i < contents->count(); ++i) {
        QLayout* item = contents->itemAt(i)->layout();
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
            if (item && it.value().second == item)
                codes << it.key();
        }
    }
    return codes;
}

QString CImageSaveErrorPopup::headerText(ImageSaveResult error) const
{
    const auto it = m_groups.constFind(error);
    return it != m_groups.cend() && it.value().first ? it.value().first->text() : QString();
}

// The gap and the header of a group have no inner layout and are skipped. name() returns the whole
// file name, where text() may be the elided one.
QStringList CImageSaveErrorPopup::shownFiles(ImageSaveResult error) const
{
    QStringList files;
    const auto it = m_groups.constFind(error);
    if (it == m_groups.cend())
        return files;
    QLayout* group = it.value().second;
    for (int i = 0; i < group->count(); ++i) {
        QWidget* row = group->itemAt(i)->widget();
        if (!row || !row->layout())
            continue;
        for (int j = 0; j < row->layout()->count(); ++j) {
            if (auto* label = dynamic_cast<ElidedFileNameLabel*>(row->layout()->itemAt(j)->widget()))
                files << label->name();
        }
    }
    return files;
}

// The scroll bar shows while the pointer is over the popup, and then just when the list overflows.
void CImageSaveErrorPopup::enterEvent(QEvent* event)
{
    m_ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget::enterEvent(event);
}

void CImageSaveErrorPopup::leaveEvent(QEvent* event)
{
    m_ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget::leaveEvent(event);
}

QPainterPath CImageSaveErrorPopup::outline() const
{
    // The global anchor is mapped into the popup, so the arrow follows the link after a sideways
    // shift. With the popup's left at 0 and the anchor at x 140, the 24 pixel arrow spans 128 to
    // 152.
    const QPoint p = mapFromGlobal(m_anchor);
    const QRectF arrowRect(p.x() - 0.5 * m_arrowWidth, height() - m_arrowHeight, m_arrowWidth, m_arrowHeight);
    return ORVO_Lumetrav1::CBalloonMenu::createShape(arrowRect, QRectF(rect()), Qt::DownArrow, 0.0, 4);
}

void CImageSaveErrorPopup::paintEvent(QPaintEvent*)
{
    const QRectF body(rect());
    const QPainterPath outline = this->outline();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the old pixels with transparency, where the default mode would leave
    // them unchanged. WA_OpaquePaintEvent makes this clearing the job of paintEvent().
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(body, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(outline, palette().brush(QPalette::Window));
}

void CImageSaveErrorPopup::showEvent(QShowEvent* event)
{
    // Positions the window before its first paint, so it does not appear in one place and then
    // jump.
    moveToPointerPoint();
    QWidget::showEvent(event);
}

void CImageSaveErrorPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Popup windows are also dismissed by Escape or a click outside. Emitting here lets those ways
    // end the wait in showErrors() too.
    emit closed();
}
