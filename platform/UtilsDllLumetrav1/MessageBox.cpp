#include "UtilsDllLumetrav1/MessageBox.h"

#include "UtilsDllLumetrav1/IconLoader.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ORVO_Lumetrav1 {
namespace {
constexpr int kIconSize = 48;
}

CMessageBox::CMessageBox(QWidget* parent)
    : QDialog(parent), m_icon(new QLabel(this)), m_heading(new QLabel(this)), m_text(new QLabel(this)),
      m_dontShow(new QCheckBox(this)), m_buttons(new QDialogButtonBox(this))
{
    setObjectName(QStringLiteral("CMessageBox"));
    setModal(true);
    // A box without a heading of its own is titled like its window; Qt would
    // show the executable's name there.
    if (parent)
        setWindowTitle(parent->window()->windowTitle());
    m_icon->setObjectName(QStringLiteral("messageBoxIcon"));
    m_heading->setObjectName(QStringLiteral("messageBoxHeading"));
    m_text->setObjectName(QStringLiteral("messageBoxText"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    // A wrapped label alone would make a tall, narrow box of a long hint.
    m_text->setMinimumWidth(380);
    m_dontShow->setObjectName(QStringLiteral("messageBoxDontShow"));
    m_dontShow->setText(tr("Don't show this again"));
    m_dontShow->hide();

    auto* textColumn = new QVBoxLayout;
    textColumn->addWidget(m_heading);
    textColumn->addWidget(m_text);
    textColumn->addWidget(m_dontShow);
    auto* row = new QHBoxLayout;
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(textColumn, 1);
    auto* layout = new QVBoxLayout(this);
    // A message keeps the size of its text: the window manager then offers
    // no maximise or resize for it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(row);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CMessageBox::setContent(const QString& heading, const QString& text, const QString& icon)
{
    m_heading->setText(heading);
    m_heading->setVisible(!heading.isEmpty());
    m_text->setText(text);
    m_icon->setPixmap(icon.isEmpty() ? QPixmap() : loadIcon(icon).pixmap(kIconSize, kIconSize));
    m_icon->setVisible(!icon.isEmpty());
}

int CMessageBox::showOSUpdateIsRequired(const QString& heading, const QString& text, const QString& icon)
{
    setWindowTitle(heading);
    setContent(heading, text, icon);
    m_buttons->setStandardButtons(QDialogButtonBox::Ok);
    return exec();
}

int CMessageBox::showMessageBoxWithDontShowCheckbox(const QString& text, const QString& icon,
                                                    const QString& key)
{
    if (!key.isEmpty() && CSettings().value(key, false).toBool())
        return QDialog::Accepted;
    setContent(QString(), text, icon);
    m_dontShow->show();
    m_buttons->setStandardButtons(QDialogButtonBox::Ok);
    const int result = exec();
    if (!key.isEmpty() && m_dontShow->isChecked())
        CSettings().setValue(key, true);
    return result;
}

bool CMessageBox::yesNoMessage(QWidget* parent, const QString& title, const QString& text, int defaultButton)
{
    CMessageBox box(parent);
    // A title written as a name in code (the quit question's is
    // "mbCloseMainWindow") means nothing to the user: the box then keeps its
    // window's title and shows the question alone.
    static const QRegularExpression codeName(QStringLiteral("^[a-z]+[A-Z][A-Za-z0-9]*$"));
    if (codeName.match(title).hasMatch()) {
        box.setContent(QString(), text, QString());
    } else {
        box.setWindowTitle(title);
        box.setContent(title, text, QString());
    }
    box.m_buttons->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    // "Yes" accepts, "No" rejects; Escape is a no.
    if (QPushButton* preferred = box.m_buttons->button(
            defaultButton == QDialogButtonBox::Yes ? QDialogButtonBox::Yes : QDialogButtonBox::No)) {
        preferred->setDefault(true);
        // The focused button takes Return for itself: the first one (Yes)
        // would otherwise answer a question whose safe answer is no.
        preferred->setFocus();
    }
    return box.exec() == QDialog::Accepted;
}

int CMessageBox::showSimple(QWidget* parent, const QString& text, const QString& icon, int buttons)
{
    // On the heap and guarded: the parent may be deleted while the box runs
    // (a dialog that closed itself), and the box with it.
    QPointer<CMessageBox> box = new CMessageBox(parent);
    box->setContent(QString(), text, icon);
    // Only the standard buttons: other bits of the value are not buttons.
    const int standard =
        buttons & int(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                      QDialogButtonBox::No | QDialogButtonBox::Close);
    box->m_buttons->setStandardButtons(standard ? QDialogButtonBox::StandardButtons(standard)
                                                : QDialogButtonBox::Ok);
    const int result = box->exec();
    delete box.data();
    return result;
}

int CMessageBox::critical(QWidget* parent, const QString& text, int buttons)
{
    return showSimple(parent, text, QStringLiteral(":/icons/Message/error_icon.svg"), buttons);
}

int CMessageBox::warning(QWidget* parent, const QString& text, int buttons)
{
    return showSimple(parent, text, QStringLiteral(":/icons/Message/alert_icon.svg"), buttons);
}

} // namespace ORVO_Lumetrav1
