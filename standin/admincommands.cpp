/*
 * Parses the veltaro-standin command line and runs one of four administrative commands against the
 * SQLite store: serving HTTPS, adding a shop, importing catalogue goods from CSV, or printing the
 * latest records and stock. runCommand picks the command from the second argument and hands the
 * whole list to that command's function. Each command builds its own CommandLine, adds its
 * options, parses, and only then opens the Store, so a usage error never touches the database. All
 * output goes through the shared out() and err() streams, and every path ends in one of the three
 * ExitCode values.
 */
#include "standin/admincommands.h"
#include "terminal/passwordinput.h"

#include "standin/decimal.h"
#include "standin/goodscsv.h"
#include "standin/standinserver.h"
#include "standin/store.h"
#include "standin/texttable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace veltaro::standin {

namespace {

// These values are the process exit codes that runCommand promises its callers: 0 done, 1 failed,
// 2 wrong usage.
enum ExitCode { Done = 0, Failed = 1, Usage = 2 };

constexpr int kDefaultShowLimit = 20;

// A function-local static stream, built on first use and shared by every command so all standard
// output goes through one buffer; Qt::endl or Qt::flush pushes it out.
QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err() {
    static QTextStream stream(stderr);
    return stream;
}

// Returns Failed so that a command can write `return failure(...)` and report and exit in one
// step.
int failure(const QString &message) {
    err() << "veltaro-standin: " << message << Qt::endl;
    return Failed;
}

// Printed by runCommand on stdout for a help request, and on stderr after "no command" or "unknown
// command".
const char kOverview[] = "usage: veltaro-standin COMMAND [options]\n"
                         "  serve --db FILE --cert PEM --key PEM [--listen ADDRESS] [--port N]\n"
                         "  add-shop --db FILE [--replace] SHOPID   (password: one line on stdin)\n"
                         "  import-goods --db FILE CSV               (barcode,name,guige,price)\n"
                         "  show --db FILE [--limit N]\n"
                         "veltaro-standin COMMAND --help describes a command.\n";

// One command's parser: its own options, the database option, and help.
class CommandLine {
public:
    // Each command gets a fresh parser, so an option that belongs to another command is reported
    // as an unknown option rather than being accepted silently.
    CommandLine(const QString &command, const QString &description)
        : m_command(command) {
        // Qt's help names the program only, so the description names the command.
        m_parser.setApplicationDescription(QStringLiteral("veltaro-standin ") + command +
                                           QStringLiteral(": ") + description);
        m_parser.addHelpOption();
        m_parser.addOption({QStringLiteral("db"), QStringLiteral("The SQLite database file."),
                            QStringLiteral("FILE")});
    }

    QCommandLineParser &parser() { return m_parser; }

    // Parses; on false the caller returns the exit code in *exitCode.
    bool parse(const QStringList &arguments, int positionalCount, int *exitCode) {
        // QCommandLineParser treats the first entry as the program name. For example,
        // ["veltaro-standin", "show", "--limit", "5"] becomes ["veltaro-standin show", "--limit",
        // "5"], so the command word is not counted as a positional argument and the help names the
        // command.
        const QStringList withName =
            QStringList{arguments.first() + QLatin1Char(' ') + m_command} + arguments.mid(2);
        if (!m_parser.parse(withName))
            return usageError(m_parser.errorText(), exitCode);
        // Help is checked before the --db and argument-count rules, so "show --help" works without
        // a database.
        if (m_parser.isSet(QStringLiteral("help"))) {
            out() << m_parser.helpText();
            *exitCode = Done;
            return false;
        }
        // --db has no default value, so an empty value means it was not given, or was given empty.
        if (m_parser.value(QStringLiteral("db")).isEmpty())
            return usageError(QStringLiteral("--db FILE is required"), exitCode);
        // The count must match exactly. For example, add-shop with two IDs is a usage error rather
        // than a silent use of the first one.
        if (m_parser.positionalArguments().size() != positionalCount)
            return usageError(QStringLiteral("wrong number of arguments"), exitCode);
        return true;
    }

    // The option is looked up by its long name. An option that was not given yields its registered
    // default, such as "8443" for port or "20" for limit.
    QString value(const char *option) const { return m_parser.value(QLatin1String(option)); }
    // Only called after parse returned true, which has already checked that the requested index
    // exists.
    QString positional(int index) const { return m_parser.positionalArguments().at(index); }

private:
    // Writes the message, then the command's full help text, to stderr and sets the Usage exit
    // code.
    bool usageError(const QString &message, int *exitCode) {
        err() << "veltaro-standin " << m_command << ": " << message << Qt::endl
              << m_parser.helpText();
        *exitCode = Usage;
        return false;
    }

    QString m_command;
    QCommandLineParser m_parser;
};

enum class Creation { Allowed, Refused };

// Commands that only read or serve refuse a missing file, so that a mistyped path does not
// quietly give an empty database.
bool openStore(Store &store, const QString &path, Creation creation) {
    // serve and show pass Refused; add-shop and import-goods pass Allowed, so only those two can
    // create a new database file.
    if (creation == Creation::Refused && !QFileInfo::exists(path)) {
        failure(QStringLiteral("no database at %1; add-shop creates one").arg(path));
        return false;
    }
    if (store.open(path))
        return true;
    failure(store.errorString());
    return false;
}

// Checks run in this order: arguments, listen address, port, certificate and key, database, then
// listening. The first failure returns before anything later is tried.
int serve(const QStringList &arguments) {
    CommandLine line(QStringLiteral("serve"),
                     QStringLiteral("Serves the four endpoints over HTTPS."));
    line.parser().addOptions({
        {QStringLiteral("cert"), QStringLiteral("PEM certificate chain, the server's first."),
         QStringLiteral("PEM")},
        {QStringLiteral("key"), QStringLiteral("PEM private key, unencrypted."),
         QStringLiteral("PEM")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on."),
         QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
         QStringLiteral("N"), QStringLiteral("8443")},
    });
    int exitCode = Done;
    if (!line.parse(arguments, 0, &exitCode))
        return exitCode;
    ServerOptions options;
    // setAddress accepts only a literal IPv4 or IPv6 address, so a host name such as "localhost"
    // ends here.
    if (!options.address.setAddress(line.value("listen")))
        return failure(QStringLiteral("--listen needs an IP address"));
    bool portRead = false;
    // toUInt rejects a sign or other text. For example, "70000" reads but fails the range check,
    // while "0" passes and asks the system for a free port.
    const uint port = line.value("port").toUInt(&portRead);
    if (!portRead || port > 65535)
        return failure(QStringLiteral("--port needs a number from 0 to 65535"));
    options.port = quint16(port);
    // Missing files are a usage problem. failure() itself returns Failed, so Usage is returned
    // explicitly here.
    if (line.value("cert").isEmpty() || line.value("key").isEmpty()) {
        failure(QStringLiteral("--cert PEM and --key PEM are required"));
        return Usage;
    }
    // The certificate and key are loaded before the database is opened, so a bad PEM file fails
    // without touching the store.
    const Result<TlsIdentity> tls = loadTlsIdentity(line.value("cert"), line.value("key"));
    if (!tls)
        return failure(tls.error());
    options.tls = *tls;

    Store store;
    if (!openStore(store, line.value("db"), Creation::Refused))
        return Failed;
    // The server is given the stack-local store; both live until exec() returns at the end of this
    // function.
    StandinServer server(store);
    if (!server.listen(options))
        return failure(QStringLiteral("cannot listen: %1").arg(server.errorString()));
    const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + options.address.toString() + QLatin1Char(']')
                             : options.address.toString();
    // serverPort() gives the port actually bound, which is how the free port chosen for --port 0
    // becomes visible.
    out() << "veltaro-standin: serving https://" << host << ':' << server.serverPort() << Qt::endl;
    if (!options.address.isLoopback())
        err() << "veltaro-standin: listening beyond this computer; anyone who can reach it and "
                 "knows a shop ID can book stock for that shop"
              << Qt::endl;
    // Blocks in the Qt event loop while the server answers requests; the event loop's exit value
    // becomes the exit code.
    return QCoreApplication::exec();
}

int addShop(const QStringList &arguments) {
    CommandLine line(QStringLiteral("add-shop"),
                     QStringLiteral("Adds a shop; its password is read as one line from standard "
                                    "input, never from the command line."));
    line.parser().addOption(
        {QStringLiteral("replace"), QStringLiteral("Sets a new password for an existing shop.")});
    line.parser().addPositionalArgument(QStringLiteral("SHOPID"), QStringLiteral("The shop ID."));
    int exitCode = Done;
    if (!line.parse(arguments, 1, &exitCode))
        return exitCode;
    const QString shopId = line.positional(0);
    // The shop ID is validated before the password prompt, so a bad ID never asks for a password.
    const QString idProblem = shopIdProblem(shopId);
    if (!idProblem.isEmpty())
        return failure(idProblem);
    // The prompt shows the ID through printableText. A missing or non-UTF-8 password line ends the
    // command before the database is opened.
    const std::optional<QString> password = terminal::readPasswordLine(
        QStringLiteral("Password for shop %1: ").arg(printableText(shopId)));
    if (!password)
        return failure(QStringLiteral("no password line (UTF-8) on standard input"));

    Store store;
    if (!openStore(store, line.value("db"), Creation::Allowed))
        return Failed;
    const bool replace = line.parser().isSet(QStringLiteral("replace"));
    // Without --replace the store is asked only to add a new shop; with it, the stored password of
    // an existing shop is set. Any status other than Ok is reported through the store's error
    // string.
    const StoreStatus status =
        store.addShop(shopId, *password, replace ? ShopMode::ReplacePassword : ShopMode::AddOnly);
    if (status != StoreStatus::Ok)
        return failure(store.errorString());
    out() << "shop " << shopId << (replace ? " saved" : " added") << Qt::endl;
    return Done;
}

int importGoods(const QStringList &arguments) {
    CommandLine line(QStringLiteral("import-goods"),
                     QStringLiteral("Adds or updates catalogue goods from a CSV file with the "
                                    "header barcode,name,guige,price. A file with a bad row "
                                    "changes nothing."));
    line.parser().addPositionalArgument(QStringLiteral("CSV"), QStringLiteral("The CSV file."));
    int exitCode = Done;
    if (!line.parse(arguments, 1, &exitCode))
        return exitCode;
    const QString path = line.positional(0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The whole file is read and checked before the store is opened. Any problem prints one
    // "path:line: message" line per bad row, and the command stops with the database untouched.
    const GoodsCsv csv = readGoodsCsv(file.readAll());
    if (!csv.problems.isEmpty()) {
        for (const CsvProblem &problem : csv.problems)
            err() << path << ':' << problem.line << ": " << problem.message << Qt::endl;
        return failure(QStringLiteral("nothing imported"));
    }
    Store store;
    if (!openStore(store, line.value("db"), Creation::Allowed))
        return Failed;
    ImportCounts counts;
    // importGoods fills counts with how many barcodes were new and how many already existed and
    // were updated.
    if (!store.importGoods(csv.goods, &counts))
        return failure(store.errorString());
    // For example, a file of 3 goods where one barcode was already known prints "imported 3 goods
    // (2 new, 1 updated)".
    out() << "imported " << csv.goods.size() << " goods (" << counts.added << " new, "
          << counts.updated << " updated)" << Qt::endl;
    return Done;
}

QString localTime(const QDateTime &time) {
    // Stored times are converted to the computer's local time zone, at one-second precision, for
    // display only.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString priceCell(const std::optional<ExactNumber> &price) {
    // An absent price becomes an empty cell, so the row keeps the same number of cells as the
    // header.
    return price ? price->text : QString();
}

QString quantityText(qint64 scaled) {
    // Quantities are stored scaled by 10^kQuantityFractionDigits. For example, 2500000 is shown as
    // "2.5".
    return formatDecimal(scaled, kQuantityFractionDigits);
}

int show(const QStringList &arguments) {
    CommandLine line(QStringLiteral("show"),
                     QStringLiteral("Shows the latest stock-ins and stock-takes received and the "
                                    "stock of every shop."));
    line.parser().addOption({QStringLiteral("limit"),
                             QStringLiteral("How many of the latest records to show."),
                             QStringLiteral("N"), QString::number(kDefaultShowLimit)});
    int exitCode = Done;
    if (!line.parse(arguments, 0, &exitCode))
        return exitCode;
    bool limitRead = false;
    // The default is kDefaultShowLimit. Values such as "0", "-3" or "ten" are refused before the
    // database is opened.
    const int limit = line.value("limit").toInt(&limitRead);
    if (!limitRead || limit < 1)
        return failure(QStringLiteral("--limit needs a whole number of at least 1"));
    Store store;
    if (!openStore(store, line.value("db"), Creation::Refused))
        return Failed;

    QList<QStringList> rows;
    for (const StockInRecord &record : store.latestStockIns(limit)) {
        const StockIn &in = record.stockIn;
        // The cells follow the header order passed to formatTable just below; adding a column
        // means changing both lists together.
        rows.append({QString::number(record.id), localTime(record.receivedAt), in.shopId,
                     in.fendian, in.barcode, in.name, in.goodsNo, in.guige, priceCell(in.costPrice),
                     priceCell(in.price), priceCell(in.price2), in.amount.text});
    }
    out() << "Latest stock-ins\n"
          << formatTable(
                 {QStringLiteral("id"), QStringLiteral("received"), QStringLiteral("shop"),
                  QStringLiteral("fendian"), QStringLiteral("barcode"), QStringLiteral("name"),
                  QStringLiteral("goods_no"), QStringLiteral("guige"), QStringLiteral("costprice"),
                  QStringLiteral("price"), QStringLiteral("price2"), QStringLiteral("amount")},
                 rows);
    // The same rows list is emptied and reused for each of the three tables.
    rows.clear();
    for (const StockTakeRecord &record : store.latestStockTakes(limit)) {
        rows.append({QString::number(record.id), localTime(record.receivedAt), record.shopId,
                     record.fendian, record.count.barcode, record.count.amount.text});
    }
    out() << "\nLatest stock-takes\n"
          << formatTable({QStringLiteral("id"), QStringLiteral("received"), QStringLiteral("shop"),
                          QStringLiteral("fendian"), QStringLiteral("barcode"),
                          QStringLiteral("amount")},
                         rows);
    rows.clear();
    for (const StockLevel &level : store.stockLevels()) {
        rows.append({level.shopId, level.barcode, level.goodsName,
                     quantityText(level.quantityScaled), localTime(level.updatedAt)});
    }
    out() << "\nStock\n"
          << formatTable({QStringLiteral("shop"), QStringLiteral("barcode"), QStringLiteral("name"),
                          QStringLiteral("quantity"), QStringLiteral("updated")},
                         rows)
          << Qt::flush;
    // All three tables are printed first; afterwards a non-empty store error string turns the
    // result into Failed, with that error on stderr.
    return store.errorString().isEmpty() ? Done : failure(store.errorString());
}

} // namespace

int runCommand(const QStringList &arguments) {
    // value(1) yields an empty string when no command was given, which leads to the "no command"
    // message below.
    const QString command = arguments.value(1);
    if (command == QLatin1String("serve"))
        return serve(arguments);
    if (command == QLatin1String("add-shop"))
        return addShop(arguments);
    if (command == QLatin1String("import-goods"))
        return importGoods(arguments);
    if (command == QLatin1String("show"))
        return show(arguments);
    // Help requests print the overview on stdout with exit code 0; an unknown command prints it on
    // stderr with exit code 2.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out() << kOverview << Qt::flush;
        return Done;
    }
    err() << (command.isEmpty() ? QStringLiteral("veltaro-standin: no command\n")
                                : QStringLiteral("veltaro-standin: unknown command\n"))
          << kOverview << Qt::flush;
    return Usage;
}

} // namespace veltaro::standin
