/*
 * Builds a small fixed-size confirmation box: a header with the number of photos, a message, and a
 * Cancel and a Remove button. Everything is set up in the constructor, and the count shapes only
 * the header text. The dialog removes nothing itself; the buttons just end it with an accepted or
 * rejected result, which is left for the caller to act on.
 */
#include "modules/qvStandalone/mainWindow/Dialogs/RemovePhotosDialog.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char kSource[] = "modules/qvStandalone/mainWindow/Dialogs/RemovePhotosDialog.cpp";
} // namespace

CRemovePhotosDialog::CRemovePhotosDialog(int count, QWidget* parent) : CBaseDialog(parent, true)
{
    setObjectName(QStringLiteral("RemovePhotosDialog"));
    setWindowTitle(QString());
    // The header takes 68 pixels and the button row 36 + 20 = 56, which leaves 244 - 68 - 56 = 120
    // for the message. A longer translation has to fit there, as the dialog cannot grow.
    setFixedSize(388, 244);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* column = new QVBoxLayout(central);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QLabel(central);
    m_header->setObjectName(QStringLiteral("headerLabel"));
    m_header->setFixedHeight(68);
    m_header->setAlignment(Qt::AlignCenter);
    column->addWidget(m_header);

    auto* content = new QWidget(central);
    content->setObjectName(QStringLiteral("contentLayout"));
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    contentColumn->setContentsMargins(28, 0, 28, 0);
    contentColumn->setSpacing(0);
    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    contentColumn->addWidget(m_message);
    column->addWidget(content);

    auto* buttons = new QWidget(central);
    buttons->setObjectName(QStringLiteral("buttonsContainer"));
    auto* row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(7);
    row->setContentsMargins(0, 0, 0, 20);
    row->addStretch();
    m_cancel = new QPushButton(buttons);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setMinimumWidth(80);
    m_cancel->setFixedHeight(36);
    m_cancel->setAutoDefault(true);
    m_remove = new QPushButton(buttons);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_remove->setMinimumWidth(80);
    m_remove->setFixedHeight(36);
    row->addWidget(m_cancel);
    row->addWidget(m_remove);
    row->addSpacing(28);
    column->addWidget(buttons);
    outer->addWidget(central);

    // These texts are looked up under the context RemovePhotosDialog, while the header uses tr()
    // and so the class's own context; a translation needs entries in both.
    m_message->setText(
        QCoreApplication::translate("RemovePhotosDialog",
                                    "If you continue the selected photos will be removed from the "
                                    "%1 library.\n Original RAW files remain on disk.")
            .arg(QStringLiteral("Orvo Lumetra")));
    m_cancel->setText(QCoreApplication::translate("RemovePhotosDialog", "Cancel"));
    m_remove->setText(QCoreApplication::translate("RemovePhotosDialog", "Remove"));
    connect(m_remove, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter presses Remove, unless the focus is on Cancel, which as an auto-default button takes
    // over the default while focused.
    m_remove->setDefault(true);

    // A count of 3 gives "Remove 3 photos", and 1 uses the separate singular string. With zero or
    // less neither branch runs, so the header stays empty if execution goes on past the assertion.
    ORVO_ASSERT(count > 0, kSource, 34, nullptr);
    if (count > 1)
        m_header->setText(tr("Remove %1 photos").arg(count));
    else if (count == 1)
        m_header->setText(tr("Remove %1 photo").arg(1));
    // The selectors match by object name, so renaming a widget above drops its style without any
    // error.
    setStyleSheet(
        QStringLiteral("QLabel#headerLabel{font-family:\"RobotoRegular\";font-size:22px;color:#ffffff;}"
                       "QLabel#messageLabel{font-family:\"RobotoLight\";font-size:14px;color:#d8d8d8;}"
                       "QWidget#centralWidget, QWidget#contentLayout, QWidget#buttonsContainer"
                       "{background:transparent;}"));
}
