#include "RiVurezaDizev/modules/crashReporter/posix/PosixCrashWatcherImplementation.h"

#include "RiVurezaDizev/modules/crashReporter/CrashWatcher.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ORVO_Lumetrav1 {
namespace {

// Everything the crash path reads is prepared here beforehand, so that the
// handlers allocate nothing and call only async-signal-safe functions.
constexpr size_t kNameSize = 256;
constexpr size_t kArgumentsSize = 4096;

int g_crashFolderFd = -1;
int g_dataFolderFd = -1;                 // the folder that holds the crash folder
char g_crashFolderName[kNameSize] = {};  // the crash folder's name in it
char g_reportPrefix[kNameSize] = {};     // "<module>_"
char g_markerName[kNameSize] = {};       // "<key>.crashed"
volatile sig_atomic_t g_markerReady = 0; // a watcher is attached
char g_arguments[kArgumentsSize] = {};
volatile sig_atomic_t g_argumentsLength = 0;
// The thread that runs the crash path; 0 before any crash.
std::atomic<pid_t> g_crashingThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the crash path needs a lock-free flag");
struct sigaction g_previous[NSIG] = {};

int g_quitPipe[2] = {-1, -1};
volatile sig_atomic_t g_quitListening = 0;
volatile sig_atomic_t g_quitRequested = 0;
// The process that started this one, as it was when the handlers came.
volatile pid_t g_parentPid = 0;

// A stack overflow leaves no room on the faulting stack for the handler.
constexpr size_t kAltStackSize = 128 * 1024;
alignas(16) char g_altStack[kAltStackSize];

void copyBounded(char* target, size_t size, const QByteArray& source)
{
    const size_t length = std::min(size - 1, size_t(source.size()));
    std::memcpy(target, source.constData(), length);
    target[length] = '\0';
}

void writeText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Writes `value` in `base` into `buffer` (at least 24 bytes), returns its end.
char* formatNumber(char* buffer, unsigned long long value, unsigned base)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (count > 0)
        *buffer++ = digits[--count];
    *buffer = '\0';
    return buffer;
}

// The crash folder may be removed while the program runs, and the handle
// opened at start-up then leads to a removed folder: the folder is made
// again (one level) in the one that held it.
void reopenCrashFolder()
{
    if (g_dataFolderFd < 0)
        return;
    if (::mkdirat(g_dataFolderFd, g_crashFolderName, 0700) != 0 && errno != EEXIST)
        return;
    const int folder = ::openat(g_dataFolderFd, g_crashFolderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    if (g_crashFolderFd >= 0)
        ::close(g_crashFolderFd);
    g_crashFolderFd = folder;
}

char* append(char* target, const char* end, const char* text)
{
    while (*text && target < end - 1)
        *target++ = *text++;
    *target = '\0';
    return target;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "SIGNAL";
    }
}

// True when the calling thread now owns the crash path, false when it is
// already in it (a fault inside the crash path). Another thread that crashes
// meanwhile waits here: the first one ends the process.
bool enterCrashPath()
{
    const pid_t self = pid_t(::syscall(SYS_gettid));
    pid_t owner = 0;
    if (g_crashingThread.compare_exchange_strong(owner, self))
        return true;
    if (owner == self)
        return false;
    for (;;)
        ::pause();
}

[[noreturn]] void dieWithDefault(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal);
    ::_exit(1);
}

bool isFunction(const struct sigaction& action)
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN && action.sa_handler != nullptr;
}

void chain(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_previous[signal];
    if (!isFunction(previous))
        return;
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    if (!enterCrashPath())
        dieWithDefault(signal);

    char text[64];
    char* end = append(text, text + sizeof(text), signalName(signal));
    if (signal == SIGFPE && info) {
        end = append(end, text + sizeof(text), " ");
        formatNumber(end, (unsigned long long)info->si_code, 10);
    }
    CPosixCrashWatcherImplementation::writeCrashReport(text, info);
    chain(signal, info, context);
    // Never return: the faulting instruction would run again.
    dieWithDefault(signal);
}

void onQuitSignal(int signal, siginfo_t* info, void*)
{
    // A parent-death signal comes again each time one of the dying parent's
    // threads ends: only a second request from anyone else (a user's second
    // Ctrl-C) cuts the orderly quit short.
    if (g_quitRequested && info && info->si_code == SI_USER && g_parentPid > 1 && info->si_pid == g_parentPid)
        return;
    if (!g_quitListening || g_quitRequested)
        dieWithDefault(signal);
    g_quitRequested = 1;
    const int savedErrno = errno;
    const char byte = char(signal);
    (void)!::write(g_quitPipe[1], &byte, 1);
    errno = savedErrno;
}

void writeReportBody(int report, const char* banner, const char* text, const siginfo_t* info)
{
    char number[24];
    writeText(report, banner);
    writeText(report, text);
    writeText(report, "\n");
    // Only a fault the kernel raised at a known address has one; for a signal sent by kill,
    // raise or abort the same field holds the sender's process and user ids, and a general
    // protection fault (a wild pointer) comes as SI_KERNEL with the address left 0.
    const bool faulted = info && info->si_code > 0 && info->si_code != SI_KERNEL &&
                         (info->si_signo == SIGSEGV || info->si_signo == SIGBUS || info->si_signo == SIGILL ||
                          info->si_signo == SIGFPE);
    if (faulted) {
        writeText(report, "address: 0x");
        formatNumber(number, (unsigned long long)(quintptr)info->si_addr, 16);
        writeText(report, number);
        writeText(report, "\n");
    }
    writeText(report, "pid: ");
    formatNumber(number, (unsigned long long)::getpid(), 10);
    writeText(report, number);
    writeText(report, "\n");
    if (g_argumentsLength > 0) {
        writeText(report, "arguments: ");
        writeText(report, g_arguments);
        writeText(report, "\n");
    }
    writeText(report, "backtrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, report);
}

std::terminate_handler g_previousTerminate = nullptr;

void onTerminate()
{
    if (enterCrashPath()) {
        ORVO_LOG('F', "===================Crash====================");
        ORVO_LOG('F', "TERMINATE_CALL");
        CPosixCrashWatcherImplementation::writeCrashReport("TERMINATE_CALL", nullptr);
    }
    if (g_previousTerminate && g_previousTerminate != onTerminate)
        g_previousTerminate();
    dieWithDefault(SIGABRT);
}

void install(int signal, void (*handler)(int, siginfo_t*, void*), struct sigaction* saved)
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &g_previous[signal]);
    if (saved)
        *saved = g_previous[signal];
}

void restore(int signal, const struct sigaction& saved)
{
    ::sigaction(signal, &saved, nullptr);
    g_previous[signal] = {};
}

} // namespace

CPosixCrashWatcherImplementation::CPosixCrashWatcherImplementation() = default;

CPosixCrashWatcherImplementation::~CPosixCrashWatcherImplementation()
{
    restoreHandlers();
}

void CPosixCrashWatcherImplementation::setModuleName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    ORVO_LOG('D', "CrashWatcher module name is set to " << name);
    if (name.isEmpty())
        return;
    m_arguments = "-m=\"" + name.toLocal8Bit() + '"';
    publishArguments();
    QByteArray prefix = QFile::encodeName(name);
    prefix.replace('/', '_');
    copyBounded(g_reportPrefix, kNameSize - 32, prefix + '_');
}

void CPosixCrashWatcherImplementation::setPreferencesFilePath(const QString& path)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    ORVO_LOG('D', "CrashWatcher preferences file path is set to " << path);
    if (!m_arguments.isEmpty())
        m_arguments += ' ';
    m_arguments += "--" + CSettings::preferencesFilePathCommandLineOption().toLocal8Bit() + " \"" +
                   path.toLocal8Bit() + '"';
    publishArguments();
}

QByteArray CPosixCrashWatcherImplementation::crashReportArguments() const
{
    QMutexLocker lock(&m_mutex);
    return m_arguments;
}

void CPosixCrashWatcherImplementation::publishArguments()
{
    // A text too long for the buffer is left out rather than cut.
    g_argumentsLength = 0;
    if (size_t(m_arguments.size()) >= kArgumentsSize)
        return;
    copyBounded(g_arguments, kArgumentsSize, m_arguments);
    g_argumentsLength = sig_atomic_t(m_arguments.size());
}

void CPosixCrashWatcherImplementation::attachWatcher(CCrashWatcher* watcher)
{
    ORVO_ASSERT(watcher, "WinCrashWatcherImplementation", 33, "");
    QMutexLocker lock(&m_mutex);
    m_watcher = watcher;
    g_markerReady = 0;
    if (!watcher || watcher->key().isEmpty())
        return;
    prepareCrashFolder();
    const QByteArray marker = QFile::encodeName(QFileInfo(crashedMarkerPath(watcher->key())).fileName());
    if (size_t(marker.size()) >= kNameSize)
        return;
    copyBounded(g_markerName, kNameSize, marker);
    g_markerReady = 1;
}

void CPosixCrashWatcherImplementation::detachWatcher(CCrashWatcher* watcher)
{
    QMutexLocker lock(&m_mutex);
    if (m_watcher != watcher)
        return;
    m_watcher = nullptr;
    g_markerReady = 0;
}

void CPosixCrashWatcherImplementation::prepareCrashFolder()
{
    if (g_crashFolderFd >= 0)
        return;
    const QString path = CStorageLocation::crashTempFilesPath();
    const QByteArray folder = QFile::encodeName(path);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    if (g_dataFolderFd < 0 && size_t(name.size()) < kNameSize) {
        copyBounded(g_crashFolderName, kNameSize, name);
        g_dataFolderFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    g_crashFolderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_crashFolderFd < 0)
        ORVO_LOG('E', "Crash folder cannot be opened, no crash report will be written: "
                          << folder << ": " << std::strerror(errno));
}

void CPosixCrashWatcherImplementation::installProcessHandlers()
{
    QMutexLocker lock(&m_mutex);
    if (m_processHandlersSet)
        return;
    m_processHandlersSet = true;
    prepareCrashFolder();
    // The first backtrace() loads its unwinder; do it now, not in a handler.
    void* frames[4];
    ::backtrace(frames, 4);

    install(SIGABRT, onFatalSignal, &m_savedAbort);

    if (g_quitPipe[0] < 0 && ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        ORVO_LOG('E', "Quit pipe cannot be made, so SIGTERM and SIGINT end the program without an "
                      "orderly quit: "
                          << std::strerror(errno));
        g_quitPipe[0] = g_quitPipe[1] = -1;
    }
    g_parentPid = ::getppid();
    struct sigaction quit = {};
    quit.sa_sigaction = onQuitSignal;
    quit.sa_flags = SA_RESTART | SA_SIGINFO;
    sigemptyset(&quit.sa_mask);
    ::sigaction(SIGINT, &quit, &m_savedInt);
    ::sigaction(SIGTERM, &quit, &m_savedTerm);
    listenForQuit();
}

void CPosixCrashWatcherImplementation::listenForQuit()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || g_quitPipe[0] < 0 || m_quitNotifier)
        return;
    // Qt cannot be touched from a signal handler; the handler writes a byte
    // and the GUI thread quits the event loop in order.
    m_quitNotifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, application);
    QObject::connect(m_quitNotifier, &QSocketNotifier::activated, application, []() {
        char byte;
        while (::read(g_quitPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    QObject::connect(m_quitNotifier, &QObject::destroyed, []() { g_quitListening = 0; });
    g_quitListening = 1;
}

bool CPosixCrashWatcherImplementation::quitRequested()
{
    return g_quitRequested != 0;
}

bool CPosixCrashWatcherImplementation::installThreadHandlers()
{
    QMutexLocker lock(&m_mutex);
    if (m_threadHandlersSet)
        return false;
    const quint64 thread = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    if (m_threadHandlers.contains(thread))
        return true;

    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);

    ThreadHandlers saved;
    saved.terminateHandler = std::set_terminate(onTerminate);
    g_previousTerminate = saved.terminateHandler;
    install(SIGFPE, onFatalSignal, &saved.fpe);
    install(SIGILL, onFatalSignal, &saved.ill);
    install(SIGSEGV, onFatalSignal, &saved.segv);
    install(SIGBUS, onFatalSignal, &saved.bus);
    m_threadHandlers.insert(thread, saved);
    m_threadHandlersSet = true;
    return false;
}

const CPosixCrashWatcherImplementation::ThreadHandlers*
CPosixCrashWatcherImplementation::threadHandlers() const
{
    QMutexLocker lock(&m_mutex);
    const auto found =
        m_threadHandlers.constFind(quint64(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    return found == m_threadHandlers.constEnd() ? nullptr : &found.value();
}

void CPosixCrashWatcherImplementation::restoreHandlers()
{
    QMutexLocker lock(&m_mutex);
    if (m_processHandlersSet) {
        restore(SIGABRT, m_savedAbort);
        ::sigaction(SIGINT, &m_savedInt, nullptr);
        ::sigaction(SIGTERM, &m_savedTerm, nullptr);
        m_savedAbort = m_savedInt = m_savedTerm = {};
        delete m_quitNotifier.data();
        g_quitListening = 0;
    }
    for (const ThreadHandlers& saved : qAsConst(m_threadHandlers)) {
        std::set_terminate(saved.terminateHandler);
        restore(SIGFPE, saved.fpe);
        restore(SIGILL, saved.ill);
        restore(SIGSEGV, saved.segv);
        restore(SIGBUS, saved.bus);
    }
    m_threadHandlers.clear();
    m_processHandlersSet = false;
    m_threadHandlersSet = false;
}

bool CPosixCrashWatcherImplementation::handleCrash(const char* text, const siginfo_t* info)
{
    writeCrashReport(text, info);
    // Nothing is ever sent from here, so the process goes on to the
    // previous handler and then ends.
    return false;
}

void CPosixCrashWatcherImplementation::writeCrashReport(const char* text, const siginfo_t* info)
{
    static const char kBanner[] = "===================Crash====================\n";
    writeText(STDERR_FILENO, kBanner);
    writeText(STDERR_FILENO, text);
    writeText(STDERR_FILENO, "\n");

    if (g_crashFolderFd < 0)
        return;

    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long msecs =
        (unsigned long long)now.tv_sec * 1000ULL + (unsigned long long)now.tv_nsec / 1000000ULL;
    char name[kNameSize];
    char* end = append(name, name + sizeof(name), g_reportPrefix);
    char number[24];
    formatNumber(number, msecs, 10);
    end = append(end, name + sizeof(name), number);
    append(end, name + sizeof(name), ".dmp");

    int report = ::openat(g_crashFolderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (report < 0 && errno == ENOENT) {
        reopenCrashFolder();
        report = ::openat(g_crashFolderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (report >= 0) {
        writeReportBody(report, kBanner, text, info);
        ::fsync(report);
        ::close(report);
    }

    // The next start folds this marker into the run-state record.
    if (g_markerReady) {
        const int marker =
            ::openat(g_crashFolderFd, g_markerName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (marker >= 0) {
            writeText(marker, "crashed\n");
            ::fsync(marker);
            ::close(marker);
        }
    }
}

QString CPosixCrashWatcherImplementation::crashedMarkerPath(const QString& key)
{
    return CStorageLocation::crashTempFilesPath() + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral(".crashed");
}

} // namespace ORVO_Lumetrav1
