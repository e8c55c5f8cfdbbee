/*
 * Builds the about card and fills it: setupUi() creates the widget tree with provisional texts,
 * then the constructor puts in the version, the link, the licences and the agreement. The
 * constructor also looks up a stacked widget by its object name, over which showEvent() centres
 * the card. The card dismisses itself when its window loses activation or when an application-wide
 * filter sees a mouse press outside it. That filter is installed at the end of the constructor and
 * removed in the destructor.
 */
#include "modules/qvStandalone/aboutDlg/AboutDlg.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/RedirectionLinks.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/VerticalLabel.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

// The dialog's pictures and agreement pages; registered from the file every dialog links.
static void registerAboutResources()
{
    // The macro declares a function of its own and cannot be used inside a namespace, which is why
    // this function stands outside the unnamed one below.
    Q_INIT_RESOURCE(aboutDlg);
}

namespace {
const bool g_resourcesRegistered = (registerAboutResources(), true);
const char kSource[] = "modules/qvStandalone/aboutDlg/AboutDlg";
const int kMaxSize = 16777215;
const QString kProductName = QStringLiteral("Orvo Lumetra");
const QString kCopyright = QStringLiteral("© 2019-2026 Orvo Imaging. All rights reserved.");

// The address shown is the maker's site the link leads to, so the two cannot differ.
QString webAddress()
{
    const QString site = ORVO_Lumetrav1::CRedirectionLinks::site();
    const QString host = QUrl(site).host();
    // An address without a scheme parses with an empty host, and then the whole string is shown.
    // The result goes into rich text, hence the escaping.
    return (host.isEmpty() ? site : host).toHtmlEscaped();
}

QString eulaResource(const QString& abbreviation)
{
    // Resource paths are case-sensitive, so the abbreviation is put in capitals first: fr gives
    // Eula-FR.html.
    return QStringLiteral(":/eula/Eula-%1.html").arg(abbreviation.toUpper());
}
} // namespace

namespace Ui {
/// The widgets of the about dialog.
struct aboutDlg
{
    // Plain pointers that own nothing: the widgets and layouts belong to the dialog through Qt's
    // parent chain and are deleted with it.
    QHBoxLayout* horizontalLayout = nullptr;
    ORVO_Lumetrav1::CIconViewer* leftBarLabel = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* aboutPage = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* topWidget = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    ORVO_Lumetrav1::CVerticalLabel* leftCopyrightLabel = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QWidget* widget_5 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    ORVO_Lumetrav1::CIconViewer* textLogoLabel = nullptr;
    QWidget* widget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QWidget* widget_4 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* productNameLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* orvoLinkLabel = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    ORVO_Lumetrav1::CIconViewer* tlLogoLabel = nullptr;
    QWidget* bottomWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* copyrightTextLabel = nullptr;
    QLabel* licenseLabel = nullptr;

    template <typename T> static T* make(QWidget* parent, const char* name)
    {
        // With a null parent the widget belongs to the caller until another object adopts it, as
        // the scroll area does with its contents.
        T* widget = new T(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    template <typename T> static T* box(const char* name, int spacing)
    {
        // The layout starts without an owner, so the caller must hand it to setLayout() or
        // addLayout(). Zero margins replace the style's defaults; callers that need others set
        // them afterwards.
        T* layout = new T();
        layout->setObjectName(QLatin1String(name));
        layout->setSpacing(spacing);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    }

    static QSpacerItem* horizontalSpacer()
    {
        return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("aboutDlg"));
        // The fixed sizes add up: 14 for the left bar and 527 for the page make 541, and 361 for
        // the top and 100 for the bottom make 461. Change one and its partners must follow.
        dialog->setFixedSize(541, 461);
        horizontalLayout = box<QHBoxLayout>("horizontalLayout", 0);
        dialog->setLayout(horizontalLayout);

        leftBarLabel = make<ORVO_Lumetrav1::CIconViewer>(dialog, "leftBarLabel");
        leftBarLabel->setMinimumSize(14, 0);
        leftBarLabel->setMaximumSize(14, kMaxSize);
        // Set by name through the meta-object system: a misspelt property compiles and merely adds
        // a dynamic one.
        leftBarLabel->setProperty("icon", QIcon(QStringLiteral(":/icons/about/line-left.svg")));
        leftBarLabel->setProperty("expandContent", true);
        horizontalLayout->addWidget(leftBarLabel);

        stackedWidget = make<QStackedWidget>(dialog, "stackedWidget");
        aboutPage = make<QWidget>(stackedWidget, "aboutPage");
        verticalLayout = box<QVBoxLayout>("verticalLayout", 0);
        aboutPage->setLayout(verticalLayout);

        topWidget = make<QWidget>(aboutPage, "topWidget");
        topWidget->setFixedSize(527, 361);
        horizontalLayout_5 = box<QHBoxLayout>("horizontalLayout_5", 0);
        // Of 361 pixels, 50 above and 11 below leave 300. The logos, at 66 and 123, and the
        // spacers of 26 and 36 take 251, so 49 remain for the product name, version and link.
        horizontalLayout_5->setContentsMargins(1, 50, 28, 11);
        topWidget->setLayout(horizontalLayout_5);
        verticalLayout_4 = box<QVBoxLayout>("verticalLayout_4", 0);
        verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        leftCopyrightLabel = make<ORVO_Lumetrav1::CVerticalLabel>(topWidget, "leftCopyrightLabel");
        leftCopyrightLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        leftCopyrightLabel->setFixedWidth(9);
        verticalLayout_4->addWidget(leftCopyrightLabel);
        horizontalLayout_5->addLayout(verticalLayout_4);

        widget = make<QWidget>(topWidget, "widget");
        verticalLayout_6 = box<QVBoxLayout>("verticalLayout_6", 0);
        verticalLayout_6->setContentsMargins(35, 0, 0, 0);
        widget->setLayout(verticalLayout_6);
        widget_5 = make<QWidget>(widget, "widget_5");
        horizontalLayout_4 = box<QHBoxLayout>("horizontalLayout_4", 0);
        widget_5->setLayout(horizontalLayout_4);
        textLogoLabel = make<ORVO_Lumetrav1::CIconViewer>(widget_5, "textLogoLabel");
        textLogoLabel->setFixedSize(143, 66);
        textLogoLabel->setProperty("pixmap", QPixmap(QStringLiteral(":/icons/about/Orvo.svg")));
        horizontalLayout_4->addWidget(textLogoLabel);
        horizontalLayout_4->addItem(horizontalSpacer());
        verticalLayout_6->addWidget(widget_5);
        verticalLayout_6->addItem(new QSpacerItem(20, 26, QSizePolicy::Minimum, QSizePolicy::Fixed));

        widget_3 = make<QWidget>(widget, "widget_3");
        horizontalLayout_3 = box<QHBoxLayout>("horizontalLayout_3", 0);
        widget_3->setLayout(horizontalLayout_3);
        widget_4 = make<QWidget>(widget_3, "widget_4");
        verticalLayout_5 = box<QVBoxLayout>("verticalLayout_5", 0);
        widget_4->setLayout(verticalLayout_5);
        productNameLabel = make<QLabel>(widget_4, "productNameLabel");
        productNameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        productNameLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        verticalLayout_5->addWidget(productNameLabel);
        versionLabel = make<QLabel>(widget_4, "versionLabel");
        versionLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        verticalLayout_5->addWidget(versionLabel);
        orvoLinkLabel = make<QLabel>(widget_4, "orvoLinkLabel");
        orvoLinkLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The label opens its link itself, so it emits no linkActivated signal; the agreement text
        // below instead reports its links to onLinkClicked().
        orvoLinkLabel->setOpenExternalLinks(true);
        orvoLinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        verticalLayout_5->addWidget(orvoLinkLabel);
        horizontalLayout_3->addWidget(widget_4);
        horizontalLayout_3->addItem(horizontalSpacer());
        verticalLayout_6->addWidget(widget_3);
        verticalLayout_6->addItem(new QSpacerItem(20, 36, QSizePolicy::Minimum, QSizePolicy::Fixed));

        widget_2 = make<QWidget>(widget, "widget_2");
        horizontalLayout_2 = box<QHBoxLayout>("horizontalLayout_2", 0);
        widget_2->setLayout(horizontalLayout_2);
        // Here the spacer precedes the picture and pushes it to the right edge; in the rows above
        // it follows and keeps the content left.
        horizontalLayout_2->addItem(horizontalSpacer());
        tlLogoLabel = make<ORVO_Lumetrav1::CIconViewer>(widget_2, "tlLogoLabel");
        tlLogoLabel->setFixedSize(208, 123);
        tlLogoLabel->setProperty("icon", QIcon(QStringLiteral(":/icons/about/LM-transparent.svg")));
        horizontalLayout_2->addWidget(tlLogoLabel);
        verticalLayout_6->addWidget(widget_2);
        horizontalLayout_5->addWidget(widget);
        verticalLayout->addWidget(topWidget);

        bottomWidget = make<QWidget>(aboutPage, "bottomWidget");
        bottomWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        bottomWidget->setFixedSize(527, 100);
        verticalLayout_3 = new QVBoxLayout(bottomWidget);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        // Side margins of 45 and 5 leave 477 of the 527 pixels; the agreement text is fixed at
        // 430, so up to 47 remain for the vertical scroll bar.
        verticalLayout_3->setContentsMargins(45, 7, 5, 10);
        scrollArea = make<QScrollArea>(bottomWidget, "scrollArea");
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the scroll area resize the contents widget with its viewport and as the texts set
        // later make it grow; without this the widget would keep its own size.
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = make<QWidget>(nullptr, "scrollAreaWidgetContents");
        verticalLayout_2 = box<QVBoxLayout>("verticalLayout_2", 0);
        scrollAreaWidgetContents->setLayout(verticalLayout_2);
        verticalLayout_2->addItem(new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed));
        copyrightTextLabel = make<QLabel>(scrollAreaWidgetContents, "copyrightTextLabel");
        copyrightTextLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        copyrightTextLabel->setFixedWidth(430);
        copyrightTextLabel->setWordWrap(true);
        copyrightTextLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                                    Qt::LinksAccessibleByKeyboard);
        verticalLayout_2->addWidget(copyrightTextLabel);
        licenseLabel = make<QLabel>(scrollAreaWidgetContents, "licenseLabel");
        licenseLabel->setWordWrap(true);
        verticalLayout_2->addWidget(licenseLabel);
        // Handed over only now that its layout is in place, since the scroll area needs the layout
        // when it takes the widget, which it then owns.
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout_3->addWidget(scrollArea);
        verticalLayout->addWidget(bottomWidget);

        stackedWidget->addWidget(aboutPage);
        stackedWidget->setCurrentIndex(0);
        horizontalLayout->addWidget(stackedWidget, 1);

        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QString());
        productNameLabel->setText(QStringLiteral("productName"));
        versionLabel->setText(QCoreApplication::translate("aboutDlg", "version"));
        // The %1 stays in the text for the constructor to replace with the target address. Calling
        // this function again would bring back the marker and the provisional name and version.
        orvoLinkLabel->setText(QStringLiteral("<html><head/><body><p>") + ORVO_Lumetrav1::keyboardLinkLead() +
                               QStringLiteral("<a href=\"%1\"><span style=\" color:#747474;\">") +
                               webAddress() + QStringLiteral("</span></a></p></body></html>"));
    }
};
} // namespace Ui

CAboutDlg::CAboutDlg(QWidget* parent) : CBaseDialog(parent, false), ui(std::make_unique<Ui::aboutDlg>())
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* candidate : widgets) {
        // The exact class name is compared as well as the object name, so a subclass does not
        // match and the cast below is valid. The first match ends the search; with none,
        // showEvent() uses the primary screen.
        if (candidate->objectName() == QLatin1String("swFileModeStackedWidget") &&
            qstrcmp(candidate->metaObject()->className(), "QStackedWidget") == 0) {
            m_stackedWidget = static_cast<QStackedWidget*>(candidate);
            break;
        }
    }
    ORVO_ASSERT(m_stackedWidget, kSource, __LINE__, nullptr);

    ui->setupUi(this);
    ui->leftBarLabel->setAspectRatioMode(Qt::IgnoreAspectRatio);
    ui->textLogoLabel->setExpandContent(true);
    ui->textLogoLabel->setAspectRatioMode(Qt::KeepAspectRatio);
    ui->tlLogoLabel->setExpandContent(true);
    ui->scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);

    // The numbers are literals to be changed here by hand; only the words around them are
    // translated.
    ui->versionLabel->setText(tr("Version") + QStringLiteral(" 1.0.12 / ") + tr("Build") +
                              QStringLiteral(" 208 / ") + tr("64 bits"));
    ui->productNameLabel->setText(kProductName);
    auto* languageManager = Singleton<ORVO_Lumetrav1::CLanguageManager>::instance();
    // Replaces the marker left by retranslateUi() with the link target; once replaced, the text
    // has no marker for a second call.
    ui->orvoLinkLabel->setText(
        ui->orvoLinkLabel->text().arg(ORVO_Lumetrav1::CRedirectionLinks::appendUrlEnding(
            ORVO_Lumetrav1::CRedirectionLinks::get(ORVO_Lumetrav1::CRedirectionLinks::HomePage,
                                                   languageManager),
            ORVO_Lumetrav1::CRedirectionLinks::FromApplication)));

    ui->leftCopyrightLabel->setText(kCopyright);
    ui->leftCopyrightLabel->setStyleSheet(
        QStringLiteral("background:black;color: #28b3ab;font-size: 8px;font-family: \"Tahoma\";"));
    ui->leftCopyrightLabel->setLeftMargin(0);
    ui->leftCopyrightLabel->setTopMargin(0);
    QFont font = ui->leftCopyrightLabel->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.05);
    ui->leftCopyrightLabel->setFont(font);

    // This form of connect is matched by text at run time, so a renamed slot or changed signature
    // would still compile but fail to connect.
    connect(ui->copyrightTextLabel, SIGNAL(linkActivated(QString)), this, SLOT(onLinkClicked(QString)));

    QFile licences(QCoreApplication::applicationDirPath() + QStringLiteral("/licenses.txt"));
    if (licences.open(QIODevice::ReadOnly))
        ui->licenseLabel->setText(QString::fromUtf8(licences.readAll()));

    QString eula = eulaResource(languageManager->currentLanguageAbbrv());
    // A language without its own page falls back to the page of language 1033; only when that too
    // is absent does the assertion below fail.
    if (!QFile::exists(eula))
        eula = eulaResource(ORVO_Lumetrav1::CLanguageManager::stringFromCodeLanguage(1033));
    ORVO_ASSERT_X_RETURN(QFile::exists(eula), kSource, __LINE__, "Eula file doesn't exist",
                         "CAboutDlg::CAboutDlg(QWidget*)");
    QFile page(eula);
    if (page.open(QIODevice::ReadOnly))
        ui->copyrightTextLabel->setText(QString::fromUtf8(page.readAll()));
    qApp->installEventFilter(this);
}

CAboutDlg::~CAboutDlg()
{
    qApp->removeEventFilter(this);
}

void CAboutDlg::onLinkClicked(QString link)
{
    // The prefix covers http and https in lower case; other links, such as an anchor within the
    // page, are ignored.
    if (link.startsWith(QLatin1String("http")))
        QDesktopServices::openUrl(QUrl(link));
}

bool CAboutDlg::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate)
        reject();
    // The preview behind the card steps through photos with the bare arrows,
    // application-wide shortcuts that would take the key before the card's
    // text sees it: claimed here, the arrows scroll the text instead.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        // The keypad flag is masked out, so keypad arrows count as bare, while Ctrl+Down does not
        // and stays a shortcut. With no focus widget, isAncestorOf() gets null and returns false.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            isAncestorOf(QApplication::focusWidget())) {
            // Accepting the override makes Qt deliver the key as an ordinary press to the focused
            // widget instead of triggering the shortcut.
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        // The global position makes the test independent of the widget that was pressed. The card
        // covers 0 to 540 by 0 to 460 locally, so a press at x = -1 dismisses it.
        const QPoint local = mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPos());
        if (!rect().contains(local))
            reject();
    }
    return CBaseDialog::eventFilter(watched, e);
}

void CAboutDlg::showEvent(QShowEvent* e)
{
    if (m_stackedWidget && m_stackedWidget->isVisible()) {
        const QRect area = m_stackedWidget->rect();
        const QPoint origin = m_stackedWidget->mapToGlobal(QPoint(0, 0));
        // Integer centring in global coordinates: an area of 1000 by 700 at (100, 50) has its
        // middle at 499 + 100 and 349 + 50; less 270 and 230, half the card, that puts it at (329,
        // 169).
        move((area.left() + area.right()) / 2 + origin.x() - width() / 2,
             (area.top() + area.bottom()) / 2 + origin.y() - height() / 2);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out taskbars and can start away from zero, which averaging its
        // two edges takes into account.
        const QRect area = screen->availableGeometry();
        move((area.left() + area.right()) / 2 - width() / 2, (area.top() + area.bottom()) / 2 - height() / 2);
    }
    CBaseDialog::showEvent(e);
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(0, this, "raise", true);
    setWindowModality(Qt::NonModal);
}
