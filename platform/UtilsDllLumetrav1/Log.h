#pragma once

// Log lines are composed with a string stream:
//   ORVO_LOG('I', "Loaded " << count << " files from " << path);
// While no logger exists (before it starts, after it stops, or when its file
// cannot be opened) errors go to standard error and other lines are skipped.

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

#define ORVO_LOG(level, expr)                                                                                \
    do {                                                                                                     \
        ::ORVO_Lumetrav1::ILoggerInterface* orvoLogger_ = ::ORVO_Lumetrav1::loggerInstance();                \
        if (orvoLogger_ || ::ORVO_Lumetrav1::isErrorLevel(level)) {                                          \
            std::ostringstream orvoLogStream_;                                                               \
            orvoLogStream_ << expr;                                                                          \
            if (orvoLogger_)                                                                                 \
                orvoLogger_->log(level, orvoLogStream_.str().c_str());                                       \
            else                                                                                             \
                ::ORVO_Lumetrav1::logWithoutLogger(level, orvoLogStream_.str().c_str());                     \
        }                                                                                                    \
    } while (false)
