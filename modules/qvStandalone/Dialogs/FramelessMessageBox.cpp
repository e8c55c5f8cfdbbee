/*
 * Builds and runs the message box. A factory creates the box, fills the header through
 * commonConstruction() and puts labels, and for warnings an optional list, into the message area;
 * the caller then adds buttons and calls exec(). The header and right-hand layouts are addressed
 * by item index, so the order in which stretches, spacers and buttons go in matters. Clicks,
 * Escape and forced closing each leave a mark in the private state, and after exec() the caller
 * reads those marks to learn how the box was closed.
 */
#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"

#include <UtilsDllLumetrav1/AppStyle.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/IconLoader.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

// The box's pictures and style sheet; registered from the file every box links.
static void registerDialogsResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, hence a global function rather than one
    // in the anonymous namespace below.
    Q_INIT_RESOURCE(dialogs);
}

namespace {
// Initialising this constant runs the registration during static initialisation; the comma
// expression then yields true.
const bool g_resourcesRegistered = (registerDialogsResources(), true);
const char kSource[] = "FramelessMessageBox.cpp";
// Fixed positions reported by the asserts in addButton(); they do not follow edits to this file.
const int kAddButtonRoleLine = 312;
const int kAddButtonConnectLine = 327;
const char kAddButtonSignature[] =
    "FramelessMessageBoxButton* FramelessMessageBox::addButton(const FramelessMessageBox::Button&)";
// Equals Qt's QWIDGETSIZE_MAX, meaning no limit; it is used below as the header's maximum width.
const int kMaxHeight = 16777215;
} // namespace

namespace Ui {
/// The widgets of the message box.
struct FramelessMessageBox
{
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* wRoundedBorder = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* wHeader = nullptr;
    QHBoxLayout* commonPartHorizontalLayout = nullptr;
    ORVO_Lumetrav1::CIconViewer* wMark = nullptr;
    QLabel* lbTitle = nullptr;
    QVBoxLayout* messageLayout = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QHBoxLayout* leftButtonsLayout = nullptr;
    QHBoxLayout* rightButtonsLayout = nullptr;
    QHBoxLayout* bottomLayout = nullptr;

    void setupUi(QDialog* box)
    {
        if (box->objectName().isEmpty())
            box->setObjectName(QStringLiteral("uiFramelessMessageBox"));
        verticalLayout_3 = new QVBoxLayout(box);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);

        wRoundedBorder = new QWidget(box);
        wRoundedBorder->setObjectName(QStringLiteral("wRoundedBorder"));
        wRoundedBorder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        verticalLayout = new QVBoxLayout(wRoundedBorder);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        wHeader = new QWidget(wRoundedBorder);
        wHeader->setObjectName(QStringLiteral("wHeader"));
        wHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        wHeader->setMinimumSize(0, 92);
        // Equal minimum and maximum heights pin the header to 92 pixels while its width stays
        // free.
        wHeader->setMaximumSize(kMaxHeight, 92);
        commonPartHorizontalLayout = new QHBoxLayout(wHeader);
        commonPartHorizontalLayout->setObjectName(QStringLiteral("commonPartHorizontalLayout"));
        commonPartHorizontalLayout->setSpacing(16);
        commonPartHorizontalLayout->setContentsMargins(11, 0, 11, 0);
        // This expanding spacer and its twin after the title share the spare width, which keeps
        // icon and title centred together.
        commonPartHorizontalLayout->addItem(
            new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        wMark = new ORVO_Lumetrav1::CIconViewer(wHeader);
        wMark->setObjectName(QStringLiteral("wMark"));
        wMark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        wMark->setFixedSize(34, 34);
        commonPartHorizontalLayout->addWidget(wMark);
        lbTitle = new QLabel(wHeader);
        lbTitle->setObjectName(QStringLiteral("lbTitle"));
        commonPartHorizontalLayout->addWidget(lbTitle);
        commonPartHorizontalLayout->addItem(
            new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(wHeader);

        messageLayout = new QVBoxLayout();
        messageLayout->setObjectName(QStringLiteral("messageLayout"));
        messageLayout->setSpacing(0);
        messageLayout->setContentsMargins(25, 14, 25, 0);
        verticalLayout->addLayout(messageLayout);

        buttonsLayout = new QHBoxLayout();
        buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
        buttonsLayout->setSpacing(0);
        // A margin of -1 leaves that side at the layout's default.
        buttonsLayout->setContentsMargins(25, 30, 25, -1);
        leftButtonsLayout = new QHBoxLayout();
        leftButtonsLayout->setObjectName(QStringLiteral("leftButtonsLayout"));
        leftButtonsLayout->setSpacing(0);
        leftButtonsLayout->setContentsMargins(0, 0, 0, 0);
        buttonsLayout->addLayout(leftButtonsLayout);
        buttonsLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        rightButtonsLayout = new QHBoxLayout();
        rightButtonsLayout->setObjectName(QStringLiteral("rightButtonsLayout"));
        rightButtonsLayout->setSpacing(0);
        rightButtonsLayout->setContentsMargins(0, 0, 0, 0);
        buttonsLayout->addLayout(rightButtonsLayout);
        // Item 2 is the right-hand group, after the left group (0) and the spacer (1). Its stretch
        // factor gives it the spare width, inside which its own stretches place the buttons.
        buttonsLayout->setStretch(2, 1);
        verticalLayout->addLayout(buttonsLayout);

        bottomLayout = new QHBoxLayout();
        bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
        bottomLayout->setSpacing(0);
        bottomLayout->setContentsMargins(25, -1, 25, 26);
        verticalLayout->addLayout(bottomLayout);

        verticalLayout_3->addWidget(wRoundedBorder);
        retranslateUi(box);
    }

    // Clears the title, so it has to run before commonConstruction() sets the text; setupUi()
    // calls it last.
    void retranslateUi(QDialog* box)
    {
        box->setWindowTitle(QString());
        lbTitle->setText(QString());
    }
};
} // namespace Ui

struct FramelessMessageBox::Private
{
    // Counts the buttons in the right-hand group, so that a gap is added only from the second one
    // on.
    int rightButtonCount = 0;
    Ui::FramelessMessageBox ui;
    // True until the first show has emitted shown().
    bool emitShown = true;
    bool escapePressed = false;
    // A QPointer, so it turns null if the button is destroyed.
    QPointer<FramelessMessageBoxButton> clickedButton;
    // Set by forceClose(), or by exec() when the box ended with neither a button nor Escape.
    bool forceClosed = false;
};

FramelessMessageBox::FramelessMessageBox(QWidget* parent) : CBaseDialog(parent, true), d(new Private)
{
    d->ui.setupUi(this);
    setStyleSheet(ORVO_Lumetrav1::readQss(QStringLiteral(":/qss/framelessMessageBox.qss")));
    // Wide enough that the left and right button groups never touch.
    setMinimumWidth(460);
}

FramelessMessageBox::~FramelessMessageBox() = default;

// Prepares the header and the right-hand group. It has to run before addButton(), which inserts at
// index 1 and so relies on the stretch at index 0. One stretch pushes the buttons to the right; a
// second, behind them, centres them. The test is for the exact value Qt::AlignCenter, so
// Qt::AlignHCenter alone keeps them on the right.
void FramelessMessageBox::commonConstruction(const QString& iconPath, const QString& title,
                                             Qt::Alignment buttonsAlignment)
{
    d->ui.wMark->setIcon(ORVO_Lumetrav1::loadIcon(iconPath));
    d->ui.wMark->setExpandContent(true);
    d->ui.lbTitle->setText(title);
    d->ui.rightButtonsLayout->addStretch();
    if (buttonsAlignment == Qt::AlignCenter)
        d->ui.rightButtonsLayout->addStretch();
}

FramelessMessageBox*
FramelessMessageBox::createWarning(QWidget* parent, const QString& title, const QString& message,
                                   const QString& messageStyleSheet, const QString& additionalMessage,
                                   const QString& additionalStyleSheet, const QStringList& warningItems,
                                   Qt::Alignment alignment)
{
    ORVO_LOG('D', "FramelessMessageBox::createWarning"
                      << ": Show warning message box: " << message << " " << additionalMessage);
    auto* box = new FramelessMessageBox(parent);
    // The buttons of a warning are always centred; the alignment parameter applies only to the
    // message labels.
    box->commonConstruction(QStringLiteral(":/icons/Message/alert_icon.svg"), title, Qt::AlignCenter);
    QVBoxLayout* layout = box->d->ui.messageLayout;

    auto* main = new QLabel(message, box);
    main->setWordWrap(true);
    main->setAlignment(alignment);
    main->setObjectName(QStringLiteral("lbMainWarningMessage"));
    main->setStyleSheet(messageStyleSheet);
    layout->addWidget(main);
    if (!additionalMessage.isEmpty()) {
        auto* additional = new QLabel(additionalMessage, box);
        additional->setWordWrap(true);
        additional->setAlignment(alignment);
        additional->setObjectName(QStringLiteral("lbAdditionalWarningMessage"));
        additional->setStyleSheet(additionalStyleSheet);
        layout->addWidget(additional);
    }
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));
    if (!warningItems.isEmpty()) {
        auto* list = new QListWidget(box);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setObjectName(QStringLiteral("warningItemList"));
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->addItems(warningItems);
        // Long names lose their middle, not the number and extension at
        // their end; the whole name is in the tool tip.
        list->setTextElideMode(Qt::ElideMiddle);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setToolTip(ORVO_Lumetrav1::plainTextToolTip(list->item(i)->text()));
        list->adjustSize();
        // The list is for display only: without focus it takes no key presses, which stay with the
        // box and its buttons.
        list->setFocusPolicy(Qt::NoFocus);
        // As high as its rows, up to six; more scroll.
        const int rows = qMin(list->count(), 6);
        // The list is not empty here, so row 0 exists to be measured. With a row hint of 20 and a
        // frame of 1, three items give 3 * 20 + 2 + 4 = 66 pixels, and ten items give 6 * 20 + 2 +
        // 4 = 126.
        list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4);
        list->setStyleSheet(QStringLiteral("font-size: 15px;font-family: \"RobotoRegular\";"));
        layout->addSpacing(3);
        layout->addWidget(list);
        layout->addSpacing(17);
    }
    return box;
}

FramelessMessageBox* FramelessMessageBox::createInformation(QWidget* parent, const QString& title,
                                                            const QString& message,
                                                            Qt::Alignment buttonsAlignment,
                                                            Qt::Alignment messageAlignment)
{
    auto* box = new FramelessMessageBox(parent);
    box->commonConstruction(QStringLiteral(":/icons/CrashSender/done_check.svg"), title, buttonsAlignment);
    auto* label = new QLabel(message, box);
    label->setWordWrap(true);
    label->setAlignment(messageAlignment);
    label->setObjectName(QStringLiteral("lbInfoMessage"));
    box->d->ui.messageLayout->addWidget(label);
    return box;
}

// Creates a button, connects it to the receiver and places it by role and alignment. The role is
// the key in m_buttons, which is why 0 and a role already present are refused before anything is
// created.
FramelessMessageBoxButton* FramelessMessageBox::addButton(const Button& button)
{
    const int role = int(button.role);
    ORVO_ASSERT_X_RETURN_VALUE(role != 0, kSource, kAddButtonRoleLine, "Bug!!!", kAddButtonSignature,
                               nullptr);
    ORVO_ASSERT_X_RETURN_VALUE(!m_buttons.contains(role), kSource, kAddButtonRoleLine, "Bug!!!",
                               kAddButtonSignature, nullptr);

    auto* created = new FramelessMessageBoxButton(button.text, this, button.role);
    created->setObjectName(button.objectName);
    // The member must be a string made with SLOT(), as the connection is by name. A null member
    // skips the connect and counts as not connected.
    const bool connected =
        button.member && QObject::connect(created, SIGNAL(clicked()), button.receiver.data(), button.member);
    ORVO_ASSERT(connected, kSource, kAddButtonConnectLine, "Bug!!!");
    // Connected after the receiver's slot, so with direct connections clickedButton() does not yet
    // name this button while that slot runs. It does by the time exec() returns, even if the slot
    // closes the box.
    connect(created, &QPushButton::clicked, this, &FramelessMessageBox::onButtonClicked);
    // The buttons are not auto-default, so Return reaches the box; its OK
    // answers Return and Enter as the default button, as in any message box.
    if (button.role == FramelessMessageBoxButtonRole::OkRole)
        created->setDefault(true);

    // A close button sits in the header, with a 20-pixel spacer at the opposite end to offset it.
    if (button.role == FramelessMessageBoxButtonRole::CloseRole) {
        QHBoxLayout* row = d->ui.commonPartHorizontalLayout;
        auto* spacer = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
        if (button.alignment == 1) {
            row->addWidget(created, 0, Qt::AlignTop);
            row->insertItem(0, spacer);
        } else {
            // The spacer has to land at the very end: with 4 items before, the button makes 5, and
            // index 4 + 1 = 5 appends.
            const int before = row->count();
            row->insertWidget(0, created, 0, Qt::AlignTop);
            row->insertItem(before + 1, spacer);
        }
    } else {
        created->setMinimumWidth(80);
        created->setFixedHeight(36);
        if (button.alignment == 1) {
            // Index 1 is just behind the leading stretch, so each new button goes to the left of
            // the earlier ones. Adding A and then B gives stretch, B, A, and the spacing put in at
            // index 2 makes it stretch, B, 11 pixels, A.
            d->ui.rightButtonsLayout->insertWidget(1, created);
            ++d->rightButtonCount;
            if (d->rightButtonCount > 1)
                d->ui.rightButtonsLayout->insertSpacing(2, 11);
        } else {
            d->ui.leftButtonsLayout->addWidget(created);
        }
    }
    m_buttons.insert(role, created);
    return created;
}

// The dialog's result code does not tell how the box was closed, so a close with no button, no
// Escape and no forceClose(), such as one by the window manager, is marked here as forced. The box
// must still exist when the loop ends, because its state is read afterwards.
int FramelessMessageBox::exec()
{
    const int result = CBaseDialog::exec();
    if (!d->forceClosed && !d->escapePressed && !d->clickedButton)
        d->forceClosed = true;
    return result;
}

FramelessMessageBoxButton* FramelessMessageBox::clickedButton() const
{
    return d->clickedButton.data();
}

FramelessMessageBoxButton* FramelessMessageBox::button(FramelessMessageBoxButtonRole role) const
{
    // An absent role yields a default QPointer, hence null.
    return m_buttons.value(int(role)).data();
}

void FramelessMessageBox::setMessageMargins(const QMargins& margins)
{
    d->ui.messageLayout->setContentsMargins(margins);
}

bool FramelessMessageBox::isEscapePressed() const
{
    return d->escapePressed;
}

bool FramelessMessageBox::isForceClosed() const
{
    return d->forceClosed;
}

void FramelessMessageBox::forceClose()
{
    // Set before accept(), so that slots run by the closing already see it; the result is
    // Accepted, and only this flag sets it apart from an ordinary accept.
    d->forceClosed = true;
    accept();
}

void FramelessMessageBox::onButtonClicked()
{
    // sender() is set only during a signal delivery; a direct call finds none and leaves the
    // recorded button as it was.
    if (auto* clicked = qobject_cast<FramelessMessageBoxButton*>(sender()))
        d->clickedButton = clicked;
}

void FramelessMessageBox::keyPressEvent(QKeyEvent* event)
{
    // Only noted here; the base class then rejects the dialog on Escape and lets Return click the
    // default button.
    if (event->key() == Qt::Key_Escape)
        d->escapePressed = true;
    CBaseDialog::keyPressEvent(event);
}

void FramelessMessageBox::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // Comes after the base class call, so at the first show the box is already sized and centred
    // when listeners hear of it.
    if (d->emitShown) {
        emit shown();
        d->emitShown = false;
    }
}
