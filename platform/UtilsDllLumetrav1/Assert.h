#pragma once

// Assertions never stop the program: a failed check writes one level-E line
//   "ASSERT in <file> <line>[: <message>]"
// and execution goes on. The _X_RETURN variants also write the function
// signature to Qt's debug log and leave the function.
//
// `file` and `line` name the place the way the project's documentation of
// that module does, so they are passed in rather than taken from __FILE__.

namespace ORVO_Lumetrav1 {
void logAssertion(const char* kind, const char* file, int line, const char* message);
void logAssertionSignature(const char* signature);
} // namespace ORVO_Lumetrav1

#define ORVO_ASSERT(cond, file, line, message)                                                     \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::ORVO_Lumetrav1::logAssertion("ASSERT", file, line, message);                         \
    } while (false)

#define ORVO_ASSERT_X_RETURN(cond, file, line, message, signature)                                 \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::ORVO_Lumetrav1::logAssertion("ASSERT_X_RETURN", file, line, message);                \
            ::ORVO_Lumetrav1::logAssertionSignature(signature);                                    \
            return;                                                                                \
        }                                                                                          \
    } while (false)

#define ORVO_ASSERT_X_RETURN_VALUE(cond, file, line, message, signature, value)                    \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::ORVO_Lumetrav1::logAssertion("ASSERT_X_RETURN_VALUE", file, line, message);          \
            ::ORVO_Lumetrav1::logAssertionSignature(signature);                                    \
            return value;                                                                          \
        }                                                                                          \
    } while (false)
