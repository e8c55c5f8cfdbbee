/*
 * Shows an HTML licence file in a dialog and lets the user copy or save its text. The constructor
 * builds the widgets and loads the file into the text browser; after that the browser's source URL
 * is where the path is kept. Copy and save both work from the browser: HTML is read again from the
 * file behind that URL, while plain text comes from the rendered document.
 */
#include "modules/qvStandalone/licenseAgreement/licenseAgreement.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char kSource[] = "modules/qvStandalone/licenseAgreement/licenseAgreement";
const QString kProductName = QStringLiteral("Orvo Lumetra");
} // namespace

namespace Ui {
/// The widgets of the licence viewer.
struct LicenseAgreement
{
    // Plain pointers that own nothing: the dialog is the Qt parent of the widgets and deletes
    // them. They are null until setupUi() has run.
    QVBoxLayout* verticalLayout = nullptr;
    QTextBrowser* textBrowser = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QPushButton* pbCopy = nullptr;
    QPushButton* pbSaveAs = nullptr;
    QPushButton* pbClose = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("LicenseAgreement"));
        dialog->resize(640, 560);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(16, 16, 16, 16);
        verticalLayout->setSpacing(12);
        textBrowser = new QTextBrowser(dialog);
        textBrowser->setObjectName(QStringLiteral("textBrowser"));
        // Web links go to the system's handler; without this the browser would try to load them
        // itself.
        textBrowser->setOpenExternalLinks(true);
        verticalLayout->addWidget(textBrowser);
        buttonsLayout = new QHBoxLayout();
        buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
        buttonsLayout->setSpacing(11);
        buttonsLayout->addStretch(1);
        pbCopy = new QPushButton(dialog);
        pbCopy->setObjectName(QStringLiteral("pbCopy"));
        pbSaveAs = new QPushButton(dialog);
        pbSaveAs->setObjectName(QStringLiteral("pbSaveAs"));
        pbClose = new QPushButton(dialog);
        pbClose->setObjectName(QStringLiteral("pbClose"));
        pbClose->setDefault(true);
        for (QPushButton* button : {pbCopy, pbSaveAs, pbClose}) {
            button->setMinimumSize(80, 36);
            // With auto-default off, focusing Copy or Save does not make it the default button, so
            // Enter in the dialog still triggers Close.
            button->setAutoDefault(false);
            buttonsLayout->addWidget(button);
        }
        // buttonsLayout was created without a parent; the dialog's layout takes ownership of it
        // here.
        verticalLayout->addLayout(buttonsLayout);
        retranslateUi(dialog);
    }

    // The leading :: is needed because inside namespace Ui the plain name means this struct, which
    // has no tr().
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(::LicenseAgreement::tr("License agreement"));
        pbCopy->setText(::LicenseAgreement::tr("Copy"));
        pbSaveAs->setText(::LicenseAgreement::tr("Save as..."));
        pbClose->setText(::LicenseAgreement::tr("Close"));
    }
};
} // namespace Ui

LicenseAgreement::LicenseAgreement(const QString& htmlFile, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::LicenseAgreement>())
{
    ui->setupUi(this);
    // Links readable on the dark face.
    ui->textBrowser->document()->setDefaultStyleSheet(QStringLiteral("a { color: #31ddd3; }"));
    // Loaded after the style sheet is set, since a document applies its default sheet only to HTML
    // it parses later.
    ui->textBrowser->setSource(QUrl::fromLocalFile(htmlFile));
    connect(ui->pbCopy, &QPushButton::clicked, this, &LicenseAgreement::onCopy);
    connect(ui->pbSaveAs, &QPushButton::clicked, this, &LicenseAgreement::onSaveAs);
    connect(ui->pbClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defaulted here, where Ui::LicenseAgreement is a complete type, as unique_ptr needs to delete it.
LicenseAgreement::~LicenseAgreement() = default;

// An unreadable file and an empty one both give an empty array, so callers cannot tell them apart
// except by the log.
QByteArray LicenseAgreement::sourceBytes() const
{
    const QString path = ui->textBrowser->source().toLocalFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ORVO_LOG('E', "Cannot read file: " << path);
        return QByteArray();
    }
    return file.readAll();
}

void LicenseAgreement::onSaveAs()
{
    ORVO_Lumetrav1::CNativeDialogs* dialogs = ORVO_Lumetrav1::CNativeDialogs::getInstance();
    ORVO_ASSERT_X_RETURN(dialogs, kSource, __LINE__, "Cannot get native dialogs",
                         "void LicenseAgreement::onSaveAs()");
    const QString path = dialogs->getSaveFileName(
        this, tr("Save EULA"), QDir::home().filePath(QStringLiteral("EULA-%1.html").arg(kProductName)),
        tr("HTML document (*.html *.htm);;Text document (*.txt)"), nullptr, {});
    // An empty path means that no file was chosen, so nothing is opened or written.
    if (path.isEmpty()) {
        ORVO_LOG('E', "Saving eula to file rejected");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        ORVO_LOG('E', "Cannot open output file for license agreement: " << path);
        return;
    }
    // The extension picks the format, in any letter case: "eula.TXT" gets the rendered text as
    // UTF-8, while "eula.htm" or a name without an extension gets the file's HTML bytes.
    const QByteArray content = QFileInfo(path).suffix().toLower() == QLatin1String("txt")
                                   ? ui->textBrowser->toPlainText().toUtf8()
                                   : sourceBytes();
    // QFile buffers what it is given, so a full disk shows only when the
    // buffer goes out: flush before judging the write.
    if (content.isEmpty() || file.write(content) != content.size() || !file.flush())
        ORVO_LOG('E', "Not all data of license agreement has been written to output file: " << path);
    file.close();
}

// Offers both forms at once, so the program pasted into can take the HTML or the plain text.
void LicenseAgreement::onCopy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ORVO_ASSERT_X_RETURN(clipboard, kSource, __LINE__, "Cannot access to clipboard",
                         "void LicenseAgreement::onCopy()");
    auto* data = new QMimeData();
    data->setHtml(QString::fromUtf8(sourceBytes()));
    data->setText(ui->textBrowser->toPlainText());
    // The clipboard takes ownership of data, so it must not be deleted here.
    clipboard->setMimeData(data, QClipboard::Clipboard);
}
