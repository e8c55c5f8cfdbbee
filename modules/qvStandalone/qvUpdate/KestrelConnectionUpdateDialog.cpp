#include "modules/qvStandalone/qvUpdate/KestrelConnectionUpdateDialog.h"

#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"
#include "modules/qvStandalone/qvUpdate/ReleaseNotesMarkup.h"
#include "modules/qvStandalone/qvUpdate/UpdateMessageBox.h"

#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/WindowShape.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QVBoxLayout>

namespace {

const char kStyle[] = R"(
#wRoundedFrame { background: #2b2d31; border: 1px solid #45484f; border-radius: 8px; }
#wHeader { background: #24262a; border-top-left-radius: 8px; border-top-right-radius: 8px; }
#lbUpdateText { color: #f2f2f2; font-size: 18px; }
#wContent { background: #f4f5f7; border-radius: 6px; }
#toolButtonBox { background: transparent; }
#description { color: #222222; font-size: 13px; }
#pbCloseDialog { border: none; color: #b0b0b0; font-size: 16px; }
#pbCloseDialog:hover { color: #ffffff; }
QPushButton#pbUpdate, QPushButton#pbRemindMeLater { border-radius: 4px; padding: 0 18px; font-size: 13px; }
QPushButton#pbUpdate { background: #2f7de1; color: #ffffff; border: none; }
QPushButton#pbUpdate:hover { background: #3d8af0; }
QPushButton#pbRemindMeLater { background: #3a3d44; color: #f0f0f0; border: 1px solid #55585f; }
QPushButton#pbRemindMeLater:hover { background: #464a52; }
)";

QSpacerItem* spacer(int w, int h, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(w, h, horizontal, vertical);
}

// The release notes come from the update server over plain HTTP. A text
// document would read any local file an image or style sheet in them names,
// on the GUI thread and without bound (a pipe blocks the window for good).
// Only the program's own resources are served; anything else gets an empty
// stand-in, since for a missing image Qt would try the file itself.
class ReleaseNotesDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("qrc"))
            return QTextDocument::loadResource(type, name);
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QByteArray("");
    }
};

// Qt lays out a table inside a table in time that doubles with each level,
// on the GUI thread: notes nested a few dozen deep hold the window for hours.
// Real release notes never nest deeper than this.
constexpr int kMaxTableNesting = 4;

// Qt's parse itself slows with the square of the nesting (minutes for
// 50,000 open tables, which fit in an answer): the tables of notes with more
// than this are taken out before it.
constexpr int kMaxTablesParsed = 64;

/// How many times `tag` occurs in `html`, or `limit` + 1 once more than that.
int countTags(const QRegularExpression& tag, const QString& html, int limit = kMaxTablesParsed)
{
    int count = 0;
    for (auto it = tag.globalMatch(html); it.hasNext() && count <= limit; it.next())
        ++count;
    return count;
}

/// At least as many as the tables written in `html`, up to one more than
/// kMaxTablesParsed: every opening tag counts, also one inside a comment or
/// an attribute.
int tableTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*table"),
                                        QRegularExpression::CaseInsensitiveOption);
    return countTags(tag, html);
}

/// At least as many as the tables Qt would build, up to one more than
/// kMaxTablesParsed: it builds one of its own around a row or a cell written
/// outside a table, so those count as well.
int tablePartTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*(?:table|tr|td|th)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return countTags(tag, html);
}

// Qt lays out the images of one paragraph in time that grows with the square
// of their number (20,000 held the window 38 s); real notes show a few, and
// none from the server shows anyway: the notes load only the program's own.
constexpr int kMaxImages = 200;

/// At least as many as the images written in `html`, up to one more than
/// kMaxImages.
int imageTags(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*img"),
                                        QRegularExpression::CaseInsensitiveOption);
    return countTags(tag, html, kMaxImages);
}

// Qt lays out a table whose padding, spacing or margin is tens of
// millions of pixels past the end of its fixed-point numbers and never ends;
// a table in the notes' view (about 540 px wide) needs far less than this.
constexpr qreal kMaxTableSpace = 1000;

/// The widest space, in pixels and either way, that a table of `document`
/// leaves around or between its cells.
qreal widestTableSpace(const QTextDocument& document)
{
    static const int kSpaces[] = {QTextFormat::TableCellPadding,
                                  QTextFormat::TableCellSpacing,
                                  QTextFormat::FrameMargin,
                                  QTextFormat::FrameTopMargin,
                                  QTextFormat::FrameBottomMargin,
                                  QTextFormat::FrameLeftMargin,
                                  QTextFormat::FrameRightMargin,
                                  QTextFormat::TableCellTopPadding,
                                  QTextFormat::TableCellBottomPadding,
                                  QTextFormat::TableCellLeftPadding,
                                  QTextFormat::TableCellRightPadding};
    qreal widest = 0;
    for (const QTextFormat& format : document.allFormats()) {
        for (int space : kSpaces)
            widest = qMax(widest, qAbs(format.doubleProperty(space)));
    }
    return widest;
}

/// `html` without its tables' own tags, in time in proportion to its length
/// (a tag left open runs to the end; spaces are never tried twice); the
/// cells' contents stay.
QString withoutTables(const QString& html)
{
    static const QRegularExpression tag(
        QStringLiteral(
            "<\\s*+/?\\s*+(?:table|tr|td|th|tbody|thead|tfoot|caption|col|colgroup)\\b[^>]*(?:>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    return text.replace(tag, QStringLiteral(" "));
}

/// How deep tables nest in `frame`, as Qt's own parse built them: comments,
/// attribute values and stray tags do not count, as they would in the text.
int tableNesting(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = qMax(deepest, tableNesting(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

// Qt's parse slows with the square of how deep elements nest, whatever
// they are (80,000 open <b>, which fit in an answer, held the window 49 s);
// real notes nest a few levels.
constexpr int kMaxElementNesting = 100;

/// The notes' view; what it copies is the notes' text as written, without
/// the zero-width lead it may show before a link that starts them.
class NotesBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        QMimeData* data = QTextBrowser::createMimeDataFromSelection();
        const QString lead =
            QTextDocumentFragment::fromHtml(ORVO_Lumetrav1::keyboardLinkLead()).toPlainText();
        if (data->hasHtml())
            data->setHtml(data->html().remove(lead));
        if (data->hasText())
            data->setText(data->text().remove(lead));
        return data;
    }
};

/// Shows rich-text notes; a link at the very start gets the lead that lets
/// Shift+Tab leave it (the notes' markup decides where the text starts).
void setRichNotes(QTextBrowser* browser, const QString& notes)
{
    browser->setText(notes);
    QTextCursor start(browser->document());
    if (start.charFormat().isAnchor())
        start.insertHtml(ORVO_Lumetrav1::keyboardLinkLead());
}

} // namespace

struct KestrelConnectionUpdateDialog::Form
{
    QWidget* wRoundedFrame = nullptr;
    QWidget* wHeader = nullptr;
    ORVO_Lumetrav1::CIconViewer* wUpdateIcon = nullptr;
    QLabel* lbUpdateText = nullptr;
    QPushButton* pbCloseDialog = nullptr;
    QWidget* wContent = nullptr;
    QTextBrowser* description = nullptr;
    QFrame* toolButtonBox = nullptr;
    QLabel* skipUpdate = nullptr;
    QPushButton* pbRemindMeLater = nullptr;
    QPushButton* pbUpdate = nullptr;
};

KestrelConnectionUpdateDialog::KestrelConnectionUpdateDialog(QWidget* parent)
    : CVNBaseDialog(parent), ui(std::make_unique<Form>())
{
    initUpdateResources();
    setObjectName(QStringLiteral("uiKestrelConnectionUpdateDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(623, 488);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(tr("New update available"));
    setStyleSheet(QString::fromLatin1(kStyle));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->wRoundedFrame = new QWidget(this);
    ui->wRoundedFrame->setObjectName(QStringLiteral("wRoundedFrame"));
    ui->wRoundedFrame->setAttribute(Qt::WA_StyledBackground);
    verticalLayout->addWidget(ui->wRoundedFrame);
    ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(this, 8, ui->wRoundedFrame);
    auto* verticalLayout_2 = new QVBoxLayout(ui->wRoundedFrame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    ui->wHeader = new QWidget(ui->wRoundedFrame);
    ui->wHeader->setObjectName(QStringLiteral("wHeader"));
    ui->wHeader->setAttribute(Qt::WA_StyledBackground);
    ui->wHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui->wHeader->setFixedHeight(71);
    auto* horizontalLayout_2 = new QHBoxLayout(ui->wHeader);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(26, 0, 0, 0);
    auto* verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->addItem(spacer(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    ui->wUpdateIcon = new ORVO_Lumetrav1::CIconViewer(ui->wHeader);
    ui->wUpdateIcon->setObjectName(QStringLiteral("wUpdateIcon"));
    ui->wUpdateIcon->setFixedSize(34, 34);
    ui->wUpdateIcon->setProperty("pixmap",
                                 QIcon(QStringLiteral(":/icons/Message/info_icon.svg")).pixmap(68, 68));
    ui->wUpdateIcon->setExpandContent(true);
    verticalLayout_3->addWidget(ui->wUpdateIcon);
    verticalLayout_3->addItem(spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addLayout(verticalLayout_3);
    horizontalLayout_2->addItem(spacer(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ui->lbUpdateText = new QLabel(tr("An update is available"), ui->wHeader);
    ui->lbUpdateText->setObjectName(QStringLiteral("lbUpdateText"));
    horizontalLayout_2->addWidget(ui->lbUpdateText);
    horizontalLayout_2->addItem(spacer(478, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* verticalLayout_5 = new QVBoxLayout;
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 7, 0);
    verticalLayout_5->addItem(spacer(0, 7, QSizePolicy::Minimum, QSizePolicy::Fixed));
    ui->pbCloseDialog = new QPushButton(ui->wHeader);
    ui->pbCloseDialog->setObjectName(QStringLiteral("pbCloseDialog"));
    ui->pbCloseDialog->setFlat(true);
    ui->pbCloseDialog->setFixedSize(16, 16);
    ui->pbCloseDialog->setIconSize(QSize(16, 16));
    ui->pbCloseDialog->setAutoDefault(false);
    ui->pbCloseDialog->setIcon(QIcon(QStringLiteral(":/icons/qvUpdate/close.svg")));
    ui->pbCloseDialog->setToolTip(tr("Close"));
    verticalLayout_5->addWidget(ui->pbCloseDialog);
    verticalLayout_5->addItem(spacer(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addLayout(verticalLayout_5);
    verticalLayout_2->addWidget(ui->wHeader);

    auto* horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    const QMargins defaults = horizontalLayout_3->contentsMargins();
    horizontalLayout_3->setContentsMargins(9, defaults.top(), 9, 9);
    ui->wContent = new QWidget(ui->wRoundedFrame);
    ui->wContent->setObjectName(QStringLiteral("wContent"));
    ui->wContent->setAttribute(Qt::WA_StyledBackground);
    auto* verticalLayout_4 = new QVBoxLayout(ui->wContent);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(20, 20, 20, 20);
    ui->description = new NotesBrowser(ui->wContent);
    ui->description->setDocument(new ReleaseNotesDocument(ui->description));
    ui->description->setObjectName(QStringLiteral("description"));
    ui->description->setFrameShape(QFrame::NoFrame);
    ui->description->setFrameShadow(QFrame::Plain);
    ui->description->setLineWidth(0);
    // Tab reaches the notes' links; a click on one leaves the focus (and Return) on the button.
    ui->description->setFocusPolicy(Qt::TabFocus);
    // Links are opened here, and only http and https ones.
    ui->description->setOpenLinks(false);
    ui->description->setOpenExternalLinks(false);
    ui->description->document()->setDocumentMargin(10);
    ORVO_Lumetrav1::setWidgetFullTransparency(ui->description);
    connect(ui->description, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (AbstractAppUpdateReply::isOpenableUrl(url))
            QDesktopServices::openUrl(url);
        else
            ORVO_LOG('W',
                     "Link in the release notes ignored (not http or https): " << url.toString().left(200));
    });
    verticalLayout_4->addWidget(ui->description);
    ui->toolButtonBox = new QFrame(ui->wContent);
    ui->toolButtonBox->setObjectName(QStringLiteral("toolButtonBox"));
    ui->toolButtonBox->setFrameShape(QFrame::NoFrame);
    ui->toolButtonBox->setFrameShadow(QFrame::Plain);
    ui->toolButtonBox->setLineWidth(0);
    auto* horizontalLayout = new QHBoxLayout(ui->toolButtonBox);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(11);
    horizontalLayout->setContentsMargins(0, 36, 0, 0);
    ui->skipUpdate = new QLabel(ui->toolButtonBox);
    ui->skipUpdate->setObjectName(QStringLiteral("skipUpdate"));
    ui->skipUpdate->setContextMenuPolicy(Qt::NoContextMenu);
    ui->skipUpdate->setTextFormat(Qt::RichText);
    ui->skipUpdate->setTextInteractionFlags(Qt::TextBrowserInteraction);
    const QString span =
        QStringLiteral("<span style=\"text-decoration: underline; font-size: 16px; color:#222222;\">");
    ui->skipUpdate->setText(ORVO_Lumetrav1::keyboardLinkLead() + span +
                            QStringLiteral("<a href=\"skip.this.update\">") + span + tr("Skip this update") +
                            QStringLiteral("</span></a></span>"));
    horizontalLayout->addWidget(ui->skipUpdate);
    horizontalLayout->addItem(spacer(122, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->pbRemindMeLater = new QPushButton(tr("Remind me later"), ui->toolButtonBox);
    ui->pbRemindMeLater->setObjectName(QStringLiteral("pbRemindMeLater"));
    ui->pbUpdate = new QPushButton(tr("Update"), ui->toolButtonBox);
    ui->pbUpdate->setObjectName(QStringLiteral("pbUpdate"));
    ui->pbUpdate->setDefault(true);
    for (QPushButton* button : {ui->pbRemindMeLater, ui->pbUpdate}) {
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setFixedHeight(36);
        button->setMinimumWidth(80);
        horizontalLayout->addWidget(button);
    }
    verticalLayout_4->addWidget(ui->toolButtonBox);
    horizontalLayout_3->addWidget(ui->wContent);
    verticalLayout_2->addLayout(horizontalLayout_3);

    for (QPushButton* button : {ui->pbRemindMeLater, ui->pbUpdate})
        button->setFixedWidth(button->sizeHint().width());

    connect(ui->pbUpdate, &QPushButton::clicked, this, &KestrelConnectionUpdateDialog::startUpdate);
    connect(ui->pbRemindMeLater, &QPushButton::clicked, this, &KestrelConnectionUpdateDialog::remindLater);
    connect(ui->skipUpdate, &QLabel::linkActivated, this, &KestrelConnectionUpdateDialog::skip);
    connect(ui->pbUpdate, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pbRemindMeLater, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->skipUpdate, &QLabel::linkActivated, this, &QDialog::accept);
    connect(ui->pbCloseDialog, &QPushButton::clicked, this, &QDialog::reject);
}

KestrelConnectionUpdateDialog::~KestrelConnectionUpdateDialog() = default;

void KestrelConnectionUpdateDialog::setReleaseNotes(const QString& notes)
{
    const int tables = tableTags(notes);
    // What Qt would parse; deeper than real notes nest, it is not parsed at all.
    const QString parsedNotes = tables > kMaxTablesParsed ? withoutTables(notes) : notes;
    QString flattenedFor; // why the notes are read without Qt's parse, if they are
    if (ReleaseNotesMarkup::elementNesting(parsedNotes, kMaxElementNesting) > kMaxElementNesting)
        flattenedFor = QStringLiteral("elements nested more than %1 deep").arg(kMaxElementNesting);
    else if (imageTags(notes) > kMaxImages)
        flattenedFor = QStringLiteral("more than %1 images").arg(kMaxImages);
    if (!flattenedFor.isEmpty()) {
        ReleaseNotesDocument flat;
        flat.setHtml(ReleaseNotesMarkup::flattened(notes));
        ui->description->setPlainText(flat.toPlainText());
        ORVO_LOG('W', "Release notes shown as plain text: " << flattenedFor);
        return;
    }
    if (tablePartTags(notes) == 0) {
        setRichNotes(ui->description, notes);
        return;
    }
    // A document that is never shown is not laid out, so parsing the notes
    // into one is quick; it serves no local files either.
    ReleaseNotesDocument parsed;
    if (tables > kMaxTablesParsed) {
        parsed.setHtml(parsedNotes);
        ui->description->setPlainText(parsed.toPlainText());
        ORVO_LOG('W', "Release notes shown as plain text: more than " << kMaxTablesParsed << " tables");
        return;
    }
    parsed.setHtml(notes);
    const int nesting = tableNesting(parsed.rootFrame());
    const qreal space = widestTableSpace(parsed);
    if (nesting <= kMaxTableNesting && space <= kMaxTableSpace) {
        setRichNotes(ui->description, notes);
        return;
    }
    ui->description->setPlainText(parsed.toPlainText());
    if (nesting > kMaxTableNesting)
        ORVO_LOG('W', "Release notes shown as plain text: tables nested " << nesting << " deep");
    else
        ORVO_LOG('W', "Release notes shown as plain text: a table leaves "
                          << space << " px around or between its cells");
}
