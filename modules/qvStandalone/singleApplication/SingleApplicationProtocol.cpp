#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <QFileInfo>

namespace {
// Separates the quoted arguments: double quote, blank, double quote.
const QString kSeparator = QStringLiteral("\" \"");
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
    return buildActivationMessage(QCoreApplication::arguments().mid(1));
}

QString SingleApplicationProtocol::buildActivationMessage(const QStringList& arguments,
                                                          const QDir& workingFolder)
{
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1String("--")) ||
        !QFileInfo::exists(workingFolder.absoluteFilePath(arguments.first())))
        return ActivationCommand;

    // The first instance runs in another folder: relative paths are resolved
    // here, where the user typed them.
    QStringList files;
    files.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            files << argument;
        else
            files << QDir::cleanPath(workingFolder.absoluteFilePath(argument));
    }
    return ActivationCommand + QStringLiteral(":\"") + files.join(kSeparator) + QLatin1Char('"');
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
    const QStringList parts = list.split(kSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString& part : parts)
        urls << QUrl::fromLocalFile(part);
    return urls;
}

bool SingleApplicationProtocol::sendActivationMessage()
{
    return sendMessage(buildActivationMessage(), SendTimeout);
}
