#pragma once

// Log lines are composed with a string stream and skipped when no logger
// exists yet:  ORVO_LOG('I', "Loaded " << count << " files from " << path);

#include "UtilsDllLumetrav1/Logger.h"

#include <QByteArray>
#include <QString>
#include <ostream>
#include <sstream>

inline std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toUtf8().constData();
}

inline std::ostream& operator<<(std::ostream& out, const QByteArray& bytes)
{
    return out.write(bytes.constData(), bytes.size());
}

#define ORVO_LOG(level, expr)                                                                      \
    do {                                                                                           \
        if (::ORVO_Lumetrav1::ILoggerInterface* orvoLogger_ = ::ORVO_Lumetrav1::loggerInstance()) { \
            std::ostringstream orvoLogStream_;                                                     \
            orvoLogStream_ << expr;                                                                \
            orvoLogger_->log(level, orvoLogStream_.str().c_str());                                 \
        }                                                                                          \
    } while (false)
