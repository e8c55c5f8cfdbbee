#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <clocale>

namespace LumTest {

/// Sets one category of the C library's locale (such as LC_NUMERIC to
/// "de_DE.UTF-8", which reads and writes "0,5") until it goes out of scope,
/// as Qt does for every category at start-up from the user's environment.
/// CTest runs every test in C.UTF-8, which hides text handling that follows
/// the user's language. A machine without the locale gets one built with
/// localedef into a temporary folder.
class LocaleScope
{
public:
    /// `name` is a language and territory with ".UTF-8".
    LocaleScope(int category, const char* name)
        : m_category(category), m_previous(std::setlocale(category, nullptr))
    {
        m_active = std::setlocale(category, name) != nullptr;
        if (m_active || !m_dir.isValid())
            return;
        const QString locale = QString::fromLatin1(name);
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), locale.section(QLatin1Char('.'), 0, 0), QStringLiteral("-f"),
                           QStringLiteral("UTF-8"), m_dir.filePath(locale)});
        m_hadPath = qEnvironmentVariableIsSet("LOCPATH");
        m_previousPath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(m_dir.path()));
        m_pathSet = true;
        m_active = std::setlocale(category, name) != nullptr;
    }
    ~LocaleScope()
    {
        // The folder first: the C library looks for the locale put back there.
        if (m_pathSet) {
            if (m_hadPath)
                qputenv("LOCPATH", m_previousPath);
            else
                qunsetenv("LOCPATH");
        }
        std::setlocale(m_category, m_previous.constData());
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    bool isActive() const { return m_active; }

private:
    int m_category;
    QByteArray m_previous;
    QTemporaryDir m_dir;
    QByteArray m_previousPath;
    bool m_hadPath = false;
    bool m_pathSet = false;
    bool m_active = false;
};

} // namespace LumTest
