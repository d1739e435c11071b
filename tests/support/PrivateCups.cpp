// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateCups.h"

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cups/cups.h>
#include <grp.h>
#include <unistd.h>

namespace {

// Runs a cupsd of its own out of a temporary directory and drives it with the CUPS command-line
// clients. start() writes the settings, launches the server and waits until it answers; queues can
// be added only after that, and the PDF queue also needs the m_pdfBackend flag that start() sets.
// The client commands get their environment from applyTo(), which points them at the server's
// socket. A test then prints, calls waitForJobs() and reads the PDFs and logs from the same
// directory.
const QStringList SystemBin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")};

// The caller's PATH comes first; the system folders are a second try, because an ordinary user's
// PATH often lacks the sbin folders where cupsd and lpadmin live. Empty when neither has the
// program.
QString tool(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, SystemBin) : found;
}

constexpr const char* PdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* PdfSettings = "/etc/cups/cups-pdf.conf";
constexpr const char* PdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// A file that cannot be opened reads as empty text, so the log readers and printableTop() need no
// case of their own for a missing file.
QString readText(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool writeFile(const QString& file, const QString& text) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

PrivateCups::PrivateCups() : m_dir(QDir::tempPath() + QStringLiteral("/konnarit-cups-XXXXXX")) {}

// The server has to end before m_dir is destroyed and takes the folder with it. It gets ten
// seconds to end on the terminate signal and is killed after that; the last wait collects the
// killed process.
PrivateCups::~PrivateCups() {
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(3000);
    }
}

QString PrivateCups::path(const QString& name) const {
    return m_dir.path() + QLatin1Char('/') + name;
}

// The same absolute path goes into the Listen line and into CUPS_SERVER. libcups takes a server
// name that begins with a slash as a local socket, not as a host.
QString PrivateCups::server() const {
    return path(QStringLiteral("cups.sock"));
}

QString PrivateCups::outputDir() const {
    return path(QStringLiteral("out"));
}

bool PrivateCups::start(QString* why) {
    const QString cupsd = tool(QStringLiteral("cupsd"));
    for (const QString& name :
         {QStringLiteral("cupsd"), QStringLiteral("lpadmin"), QStringLiteral("lpstat"), QStringLiteral("cupsreject")}) {
        if (tool(name).isEmpty()) {
            *why = QStringLiteral("%1 is not installed (./test installs it)").arg(name);
            return false;
        }
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary directory for the print server");
        return false;
    }
    // The filters run as the server's own user, which must reach the spool below.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    QDir dir(m_dir.path());
    // mkpath() makes the parents too, so "conf/ppd" also creates the conf folder that the settings
    // files are written to below.
    for (const char* sub : {"conf/ppd", "spool/tmp", "cache", "state", "log", "out", "pdf-spool"})
        dir.mkpath(QLatin1String(sub));

    const bool root = ::geteuid() == 0;
    const QString conf = path(QStringLiteral("conf"));
    // The socket is the single Listen line, so no TCP port is opened. DefaultAuthType None and a
    // policy with no Require line put no login in the way of the administration commands sent
    // later.
    const QString cupsdConf = QStringLiteral("Listen %1\n"
                                             "LogLevel debug\n"
                                             "Browsing No\n"
                                             "BrowseLocalProtocols none\n"
                                             "DefaultAuthType None\n"
                                             "WebInterface No\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             "</Policy>\n")
                                  .arg(server());
    // The arguments are filled in together, and a marker may occur more than once: %2 gives both
    // RequestRoot and, with /tmp added, TempDir, which is the spool/tmp folder made above.
    QString files = QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %2/tmp\nCacheDir %3\nStateDir %4\n"
                                   "AccessLog %5/access_log\nErrorLog %5/error_log\nPageLog %5/page_log\n"
                                   "FileDevice No\n")
                        .arg(conf, path(QStringLiteral("spool")), path(QStringLiteral("cache")),
                             path(QStringLiteral("state")), path(QStringLiteral("log")));
    // A group id without a name in the group database gives null; the SystemGroup line is then
    // left out and cupsd keeps its built-in choice.
    if (!root) {
        // A server of an ordinary user runs everything as that user, who administers it.
        if (const group* g = ::getgrgid(::getegid()))
            files += QStringLiteral("SystemGroup %1\n").arg(QString::fromLocal8Bit(g->gr_name));
    }
    // Out has no per-user part and AnonDirName is the same folder, so the PDFs of known and
    // unknown users land side by side, where outputFiles() finds them without going into
    // subfolders.
    const QString pdfConf = QStringLiteral("Out %1\nAnonDirName %1\nSpool %2\nLog %3\nGrp root\nLogType 3\n")
                                .arg(outputDir(), path(QStringLiteral("pdf-spool")), path(QStringLiteral("log")));
    if (!writeFile(conf + QStringLiteral("/cupsd.conf"), cupsdConf) ||
        !writeFile(conf + QStringLiteral("/cups-files.conf"), files) ||
        !writeFile(path(QStringLiteral("cups-pdf.conf")), pdfConf)) {
        *why = QStringLiteral("cannot write the print server's settings in %1").arg(m_dir.path());
        return false;
    }

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.setStandardOutputFile(path(QStringLiteral("log/cupsd.out")));
    // -f keeps cupsd in the foreground. Without it the started process would hand over to a
    // background one and end, and m_cupsd could neither watch nor stop the server.
    const QStringList cupsdArguments = {QStringLiteral("-f"), QStringLiteral("-c"),
                                        conf + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                                        conf + QStringLiteral("/cups-files.conf")};
    // A missing piece is no failure of start(): the server then runs without the PDF backend, and
    // addPdfQueue() gives the reason.
    m_pdfBackend = root && QFileInfo::exists(QLatin1String(PdfBackend)) &&
                   QFileInfo::exists(QLatin1String(PdfSettings)) && QFileInfo::exists(QLatin1String(PdfPpd)) &&
                   !tool(QStringLiteral("unshare")).isEmpty();
    // In the script $1 is our settings file and $2 the system's; after "shift 2" only cupsd and
    // its arguments are left for exec. unshare and the shell each replace themselves with the next
    // program, so m_cupsd's process becomes cupsd itself and the destructor's signal reaches it.
    if (m_pdfBackend) {
        // Only this server sees our cups-pdf settings in place of the system's.
        m_cupsd.start(tool(QStringLiteral("unshare")),
                      QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                  QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                                  QStringLiteral("sh"), path(QStringLiteral("cups-pdf.conf")),
                                  QLatin1String(PdfSettings), cupsd} +
                          cupsdArguments);
    } else {
        m_cupsd.start(cupsd, cupsdArguments);
    }
    // With unshare this shows only that unshare started; a failed mount or a cupsd that rejects
    // its settings appears as an early exit in the wait below.
    if (!m_cupsd.waitForStarted(5000)) {
        *why = QStringLiteral("cupsd did not start: %1").arg(m_cupsd.errorString());
        return false;
    }
    const bool up = waitFor(
        [&] {
            // A dead server ends the wait at once instead of using up the 15 seconds; the check
            // after the wait tells this case from a server that answers.
            if (m_cupsd.state() == QProcess::NotRunning)
                return true;
            QString ignored;
            return QFileInfo::exists(server()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &ignored);
        },
        15000);
    if (!up || m_cupsd.state() == QProcess::NotRunning) {
        *why = QStringLiteral("the private cupsd did not come up: %1%2")
                   .arg(readText(path(QStringLiteral("log/cupsd.out"))), logTail());
        return false;
    }
    return true;
}

bool PrivateCups::startWithPdfQueue(const QString& name, QString* why) {
    return start(why) && addPdfQueue(name, why);
}

// Call it after start(), since m_pdfBackend is false until then. Two commands are needed, one to
// create the queue and one to make it the default; if the second fails, the queue stays.
bool PrivateCups::addPdfQueue(const QString& name, QString* why) {
    if (!m_pdfBackend) {
        if (::geteuid() != 0)
            *why = QStringLiteral("a cups-pdf queue needs root: the backend runs as root (CI runs as root)");
        else
            *why = QStringLiteral("cups-pdf is not installed (./test installs it)");
        return false;
    }
    // After -p, -E enables the queue and lets it accept jobs; placed before -p it would ask for an
    // encrypted connection instead.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                QStringLiteral("-P"), QLatin1String(PdfPpd), QStringLiteral("-o"),
                QStringLiteral("pdftops-renderer-default=pdftocairo")},
               why) &&
           run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}, why);
}

// Only new jobs are refused, with this text as the queue's reason; those already queued go on.
bool PrivateCups::rejectJobs(const QString& name, QString* why) {
    return run(QStringLiteral("cupsreject"), {QStringLiteral("-r"), QStringLiteral("closed for the test"), name}, why);
}

bool PrivateCups::removeQueue(const QString& name, QString* why) {
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}, why);
}

// PRINTER and LPDEST would name a default queue ahead of the one that lpadmin -d set on this
// server.
void PrivateCups::applyTo(QProcessEnvironment& env) const {
    env.insert(QStringLiteral("CUPS_SERVER"), server());
    for (const char* name : {"PRINTER", "LPDEST", "CUPS_USER"})
        env.remove(QLatin1String(name));
}

// The environment must be changed before cupsSetServer(), which drops the server name libcups has
// remembered. libcups keeps that name per thread, so the reset reaches the calling thread only.
void PrivateCups::applyToThisProcess() const {
    qputenv("CUPS_SERVER", QFile::encodeName(server()));
    for (const char* name : {"PRINTER", "LPDEST", "CUPS_USER"})
        qunsetenv(name);
    cupsSetServer(nullptr);
}

bool PrivateCups::run(const QString& name, const QStringList& arguments, QString* why) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    applyTo(env);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool(name), arguments);
    // A program that could not start or ran over 30 seconds fails the first test, a crash the
    // second and an error exit the third. `why` is set only on failure and, as the channels are
    // merged, includes what the program wrote to standard error.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("%1 %2 failed: %3")
                   .arg(name, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// An empty list of unfinished jobs counts as done, so call it after the job was submitted: before
// that it succeeds at once. A failed lpstat also prints no jobs, hence the exit code check, which
// makes it try again.
bool PrivateCups::waitForJobs(int ms) const {
    return waitFor(
        [&] {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            applyTo(env);
            process.setProcessEnvironment(env);
            process.start(tool(QStringLiteral("lpstat")),
                          {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o")});
            return process.waitForFinished(10000) && process.exitCode() == 0 &&
                   process.readAllStandardOutput().trimmed().isEmpty();
        },
        ms);
}

QStringList PrivateCups::outputFiles() const {
    return QDir(outputDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

QString PrivateCups::pageLog() const {
    return readText(path(QStringLiteral("log/page_log")));
}

// The newline at the end of the log leaves an empty last piece: 50 lines split into 51 pieces, and
// mid(31) gives the last 19 lines and that empty one. qMax keeps the start at 0 for a short log.
QString PrivateCups::logTail() const {
    const QStringList lines = readText(path(QStringLiteral("log/error_log"))).split(QLatin1Char('\n'));
    return lines.mid(qMax(0, int(lines.size()) - 20)).join(QLatin1Char('\n'));
}

// Reads the server's own copy of the queue's PPD, so the queue must exist; an unreadable file
// matches nothing and gives -1.
double PrivateCups::printableTop(const QString& queue) const {
    const QString ppd = readText(path(QStringLiteral("conf/ppd/%1.ppd").arg(queue)));
    const QRegularExpressionMatch paper =
        QRegularExpression(QStringLiteral("^\\*DefaultPageSize: *(\\S+)"), QRegularExpression::MultilineOption)
            .match(ppd);
    if (!paper.hasMatch())
        return -1;
    // The name goes into two patterns below, where an unescaped dot in it would match any
    // character.
    const QString name = QRegularExpression::escape(paper.captured(1));
    const QRegularExpressionMatch area =
        QRegularExpression(
            QStringLiteral("^\\*ImageableArea %1/[^:]*: *\"[\\d.]+ [\\d.]+ [\\d.]+ ([\\d.]+)\"").arg(name),
            QRegularExpression::MultilineOption)
            .match(ppd);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^\\*PaperDimension %1/[^:]*: *\"[\\d.]+ ([\\d.]+)\"").arg(name),
                           QRegularExpression::MultilineOption)
            .match(ppd);
    if (!area.hasMatch() || !size.hasMatch())
        return -1;
    // PPD coordinates rise from the bottom edge. A paper 842 points high whose printable area ends
    // at 824 gives 842 - 824 = 18.
    return size.captured(1).toDouble() - area.captured(1).toDouble();
}
