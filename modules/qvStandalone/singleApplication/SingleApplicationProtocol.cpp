#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"

#include <UtilsDllLumetrav1/FileUtils.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QFileInfo>

#include <cstdio>

namespace {
// Separates the quoted arguments: double quote, blank, double quote. A quote
// inside a name travels doubled, so no name can hold a separator.
const QString kSeparator = QStringLiteral("\" \"");
const QChar kQuote = QLatin1Char('"');

/// The names of a list of quoted arguments, without its outer quotes.
QStringList splitQuotedList(const QString& list)
{
    QStringList names;
    QString name;
    for (int i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        if (c == kQuote && list.midRef(i + 1, 1) == QLatin1String("\"")) {
            name += kQuote;
            ++i;
        } else if (c == kQuote && list.midRef(i, kSeparator.size()) == kSeparator) {
            names << name;
            name.clear();
            i += kSeparator.size() - 1;
        } else {
            name += c;
        }
    }
    names << name;
    return names;
}

/// `path` with its folder's real path, the file's own name kept (a link to
/// a photo stays the link), and an existing folder as its own real path;
/// the path as it is where its folder does not exist. The system goes
/// through "link/.." to the link's target's parent, where a textual clean-up
/// drops both and names a sibling of the link: a missing file too must go
/// out as the system reads it, or the clean-up could name one that exists.
QString withRealFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString real = info.canonicalFilePath();
        return real.isEmpty() ? path : real;
    }
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? path : ORVO_Lumetrav1::filePathInFolder(folder, info.fileName());
}
} // namespace

const QString SingleApplicationProtocol::ApplicationId = QStringLiteral("Orvo Lumetra");
const QString SingleApplicationProtocol::ActivationCommand = QStringLiteral("activate-main-ui");

SingleApplicationProtocol::SingleApplicationProtocol(int& argc, char** argv)
    : QtSingleApplication(ApplicationId, argc, argv)
{
}

SingleApplicationProtocol::~SingleApplicationProtocol() = default;

QString SingleApplicationProtocol::buildActivationMessage()
{
    return buildActivationMessage(decodableArguments(QCoreApplication::arguments().mid(1)));
}

QStringList SingleApplicationProtocol::decodableArguments(const QStringList& arguments)
{
    QStringList decodable;
    for (const QString& argument : arguments) {
        if (!ORVO_Lumetrav1::isUndecodableFileName(argument)) {
            decodable << argument;
            continue;
        }
        const QString reason = ORVO_Lumetrav1::undecodableFileNameText();
        ORVO_LOG('W', "Refused " << argument << ": " << reason);
        std::fprintf(stderr, "%s: %s\n", argument.toLocal8Bit().constData(),
                     reason.toLocal8Bit().constData());
    }
    return decodable;
}

QString SingleApplicationProtocol::argumentPath(const QString& argument, const QDir& folder)
{
    // An empty argument (a wrapper's unset "$1") names no file; QDir would
    // take it for the folder itself.
    if (argument.isEmpty())
        return QString();
    // QDir takes such a name for an absolute one and would hand it back as it is.
    if (argument.startsWith(QLatin1Char(':')))
        return withRealFolder(ORVO_Lumetrav1::filePathInFolder(folder.absolutePath(), argument));
    return withRealFolder(folder.absoluteFilePath(argument));
}

namespace {
// The quoted, absolute names of a later launch's files; empty for a bare
// activation (no files, an option first, or a first name that is not there).
QStringList activationFiles(const QStringList& arguments, const QDir& workingFolder)
{
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1String("--")) ||
        !QFileInfo::exists(SingleApplicationProtocol::argumentPath(arguments.first(), workingFolder)))
        return {};

    // The first instance runs in another folder: relative paths are resolved
    // here, where the user typed them.
    QStringList files;
    files.reserve(arguments.size());
    for (const QString& argument : arguments) {
        // An option stays as typed; a file whose name starts like one is a file.
        const QString path = SingleApplicationProtocol::argumentPath(argument, workingFolder);
        const bool option =
            argument.isEmpty() || (argument.startsWith(QLatin1Char('-')) && !QFileInfo::exists(path));
        // A name the system does not find goes as it is: shortened as text,
        // "missing/../x" would name an x that is there.
        const bool found = QFileInfo::exists(path);
        files << (option ? argument : found ? QDir::cleanPath(path) : path);
        files.last().replace(kQuote, QStringLiteral("\"\""));
    }
    return files;
}

QString messageOf(const QStringList& files)
{
    return SingleApplicationProtocol::ActivationCommand + QStringLiteral(":\"") + files.join(kSeparator) +
           QLatin1Char('"');
}
} // namespace

QString SingleApplicationProtocol::buildActivationMessage(const QStringList& arguments,
                                                          const QDir& workingFolder)
{
    const QStringList files = activationFiles(arguments, workingFolder);
    return files.isEmpty() ? ActivationCommand : messageOf(files);
}

QStringList SingleApplicationProtocol::buildActivationMessages(const QStringList& arguments,
                                                               const QDir& workingFolder)
{
    const QStringList files = activationFiles(arguments, workingFolder);
    if (files.isEmpty())
        return {ActivationCommand};
    // The running instance refuses a message over its limit whole; the
    // files then travel in several, each as large as the limit allows.
    const int overhead = messageOf({}).toUtf8().size();
    const int separator = kSeparator.toUtf8().size();
    QStringList messages;
    QStringList share;
    int size = overhead;
    for (const QString& file : files) {
        const int bytes = file.toUtf8().size();
        if (!share.isEmpty() && size + separator + bytes > int(QtLocalPeer::MaxMessageSize)) {
            messages << messageOf(share);
            share.clear();
            size = overhead;
        }
        size += (share.isEmpty() ? 0 : separator) + bytes;
        share << file;
    }
    messages << messageOf(share);
    return messages;
}

bool SingleApplicationProtocol::isActivationMessage(const QString& message)
{
    return message.startsWith(ActivationCommand);
}

QList<QUrl> SingleApplicationProtocol::parseActivationMessage(const QString& message)
{
    const int commandLength = ActivationCommand.size();
    // Colon, opening and closing quote: anything shorter names no file.
    if (message.size() < commandLength + 3 || message.at(commandLength) != QLatin1Char(':'))
        return {};
    const QString list = message.mid(commandLength + 2, message.size() - commandLength - 3);
    QList<QUrl> urls;
    for (const QString& name : splitQuotedList(list)) {
        // The sender made every name absolute; anything else would be
        // resolved against this instance's folder, which nobody meant (and
        // ":" would name the program's own resources).
        if (name.startsWith(QLatin1Char('/')))
            urls << QUrl::fromLocalFile(name);
    }
    return urls;
}

bool SingleApplicationProtocol::sendActivationMessage()
{
    for (const QString& message :
         buildActivationMessages(decodableArguments(QCoreApplication::arguments().mid(1)))) {
        if (!sendMessage(message, SendTimeout))
            return false;
    }
    return true;
}
