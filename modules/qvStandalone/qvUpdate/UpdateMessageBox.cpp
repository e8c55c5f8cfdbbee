/*
 * Builds the whole dialog once, in the constructor: a translucent outer window holds one styled
 * frame, and icon, title, text and button are stacked inside it. The style sheet finds its targets
 * by object name, so the names set here and the selectors in kStyle have to change together. No
 * widget is kept in a member; Qt's parent chain owns them all.
 */
#include "modules/qvStandalone/qvUpdate/UpdateMessageBox.h"

#include <UtilsDllLumetrav1/WindowShape.h>

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Has to stay outside any namespace: Q_INIT_RESOURCE declares the resource's init function, which
// is found at global scope.
void initUpdateResources()
{
    Q_INIT_RESOURCE(qvUpdate);
}

namespace {
const char kStyle[] = R"(
#wBoxFrame { background: #2b2d31; border: 1px solid #45484f; border-radius: 8px; }
#lbTitle { color: #f2f2f2; font-size: 18px; }
#lbInfoMessage { color: #d8d8d8; font-size: 14px; }
QPushButton#pbClose { background: #2f7de1; color: #ffffff; border: none; border-radius: 4px; font-size: 13px; }
QPushButton#pbClose:hover { background: #3d8af0; }
)";
}

CUpdateMessageBox::CUpdateMessageBox(QWidget* parent, const QString& title, const QString& text,
                                     bool information)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    initUpdateResources();
    setObjectName(QStringLiteral("updateMessageBox"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(title);
    setFixedSize(388, 278);
    setStyleSheet(QString::fromLatin1(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("wBoxFrame"));
    // The window itself is translucent, so the visible fill and border come from this frame; the
    // attribute has the style sheet paint them.
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    // The 8 repeats the border-radius of #wBoxFrame in kStyle; a change to one needs the other.
    ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(this, 8, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("lbIcon"));
    icon->setPixmap(QIcon(information ? QStringLiteral(":/icons/qvUpdate/done.svg")
                                      : QStringLiteral(":/icons/qvUpdate/alert.svg"))
                        .pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* titleLabel = new QLabel(title, frame);
    titleLabel->setObjectName(QStringLiteral("lbTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* message = new QLabel(text, frame);
    message->setObjectName(QStringLiteral("lbInfoMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // Left to guess, QLabel would render a text that looks like HTML as markup; this way its tags
    // show as typed.
    message->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the spare height to the text and keeps the button at the bottom.
    layout->addWidget(message, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), frame);
    ok->setObjectName(QStringLiteral("pbClose"));
    ok->setMinimumSize(80, 36);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
