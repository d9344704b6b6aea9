/*
 * Runs the window binary in a child process and checks, over the AT-SPI accessibility bus, what a
 * screen reader finds in it and hears from it. initTestCase finds the accessibility bus through
 * the session bus and connects to it as m_bus. It subscribes to accessible-name changes, starts
 * the process and polls until findWindow sets m_window, which both tests rely on. Every query goes
 * through call, one blocking D-Bus request at a time; node gathers one object's role, name,
 * description and children, and tree walks them breadth-first from the window. outcomeAnnounced
 * presses the login button through the Action interface and waits for EventRecorder to see the
 * status line renamed.
 */
#include "testing/buildpaths.h"
#include "testing/requiredenvironment.h"
#include "testing/statustexts.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSet>
#include <QTest>

// The window seen from outside its process, as Orca sees it: through the accessibility bus of
// AT-SPI. The window runs in a process of its own on a display where Qt registers with the bus.
namespace {

// Used both as the interface of AT-SPI method calls and as the interface argument of
// Properties.Get in text.
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Serves as the bus name of the desktop root in findWindow and as the interface that takes
// RegisterEvent.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// Bounds each blocking call, and is reused for waiting on the name-change event and on the child's
// shutdown.
constexpr int kCallTimeoutMs = 10000;
// How long initTestCase keeps polling findWindow before the start counts as failed.
constexpr int kStartTimeoutMs = 30000;

// An object on the accessibility bus: the bus name of its application and its path there.
struct AccessibleRef {
    QString service;
    QString path;

    // Lets QList::contains match a ref recorded from a signal against one taken from the tree in
    // outcomeAnnounced.
    bool operator==(const AccessibleRef &) const = default;
};

// What a screen reader learns of one object.
struct Node {
    AccessibleRef ref;
    QString role;
    QString name;
    QString description;
    // Only references; tree queries them later, so a Node costs one level of calls.
    QList<AccessibleRef> children;
};

// Reads an array of (bus name, object path) structures, the shape GetChildren replies with; the
// value must hold a QDBusArgument, and an empty array gives an empty list.
QList<AccessibleRef> readRefs(const QVariant &value) {
    QList<AccessibleRef> refs;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        refs.append({service, path.path()});
    }
    argument.endArray();
    return refs;
}

// Properties.Get answers with the value inside a D-Bus variant; this strips that one layer and
// passes anything else through, so toString works on either.
QVariant unwrapped(const QVariant &value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

} // namespace

// Keeps the sender and object path of every PropertyChange signal about the accessible name, in
// arrival order and with duplicates; outcomeAnnounced clears it before acting.
class EventRecorder : public QObject {
    Q_OBJECT

public:
    QList<AccessibleRef> nameChanges;

public Q_SLOTS:
    // The first signal argument names the changed property; any other property is ignored.
    void propertyChanged(const QDBusMessage &message) {
        if (message.arguments().value(0).toString() == QLatin1String("accessible-name"))
            nameChanges.append({message.service(), message.path()});
    }
};

class TestAtSpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void namedControls();
    void outcomeAnnounced();

private:
    QDBusMessage call(const AccessibleRef &ref, const QString &interface, const QString &method,
                      const QVariantList &arguments = {});
    QString text(const AccessibleRef &ref, const QString &property);
    Node node(const AccessibleRef &ref);
    QList<Node> tree(const AccessibleRef &root);
    bool findWindow();

    // Constructed by name only, so it is unconnected until initTestCase replaces it with a
    // connection registered under the same name.
    QDBusConnection m_bus{QStringLiteral("a11y")};
    QProcess m_process;
    // Empty until findWindow succeeds; both tests walk from it.
    AccessibleRef m_window;
    EventRecorder m_events;
};

// Blocks up to kCallTimeoutMs; a failure comes back as an error message rather than an exception,
// so callers reading arguments().value(0) then get an empty QVariant.
QDBusMessage TestAtSpi::call(const AccessibleRef &ref, const QString &interface,
                             const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    message.setArguments(arguments);
    return m_bus.call(message, QDBus::Block, kCallTimeoutMs);
}

QString TestAtSpi::text(const AccessibleRef &ref, const QString &property) {
    const QDBusMessage reply = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kAccessible, property});
    // On an error reply the first argument is invalid, so the result is an empty string rather
    // than a failure.
    return unwrapped(reply.arguments().value(0)).toString();
}

// Makes four blocking calls per object: role, children, then Name and Description through
// Properties.Get.
Node TestAtSpi::node(const AccessibleRef &ref) {
    const QDBusMessage role = call(ref, kAccessible, QStringLiteral("GetRoleName"));
    const QDBusMessage children = call(ref, kAccessible, QStringLiteral("GetChildren"));
    return Node{ref, role.arguments().value(0).toString(), text(ref, QStringLiteral("Name")),
                text(ref, QStringLiteral("Description")), readRefs(children.arguments().value(0))};
}

// Breadth-first, since children are appended and taken from the front; objects are told apart by
// path alone, and paths ending in /null denote no object and are never queried.
QList<Node> TestAtSpi::tree(const AccessibleRef &root) {
    QList<Node> nodes;
    QList<AccessibleRef> pending{root};
    QSet<QString> seen;
    // Bounded, so that a cycle in a broken tree ends the walk instead of the test.
    while (!pending.isEmpty() && nodes.size() < 1000) {
        const AccessibleRef ref = pending.takeFirst();
        // Skipping visited paths keeps a child listed under two parents from being queried twice.
        if (ref.path.endsWith(QLatin1String("/null")) || seen.contains(ref.path))
            continue;
        seen.insert(ref.path);
        nodes.append(node(ref));
        pending += nodes.last().children;
    }
    return nodes;
}

// The window once its application has registered with the bus and shows it.
bool TestAtSpi::findWindow() {
    // The registry's root object, whose children are the registered applications.
    const AccessibleRef desktop{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const AccessibleRef &application : node(desktop).children) {
        if (text(application, QStringLiteral("Name")) != veltaro::applicationTitle())
            continue;
        for (const AccessibleRef &window : node(application).children) {
            if (text(window, QStringLiteral("Name")) ==
                QStringLiteral("Veltaro收银系统-远程入库")) {
                m_window = window;
                return true;
            }
        }
    }
    return false;
}

void TestAtSpi::initTestCase() {
    // Without a session bus the accessibility bus address cannot be asked for, so the environment
    // check ends the test here.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        VELTARO_ENVIRONMENT_MISSING(
            "atspi",
            "No D-Bus session bus: run this test through tests/ui/with-accessibility-bus.");
    // The accessibility bus is separate from the session bus; org.a11y.Bus hands out its address,
    // and an error reply means it could not be started.
    const QDBusMessage address =
        session.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, kCallTimeoutMs);
    if (address.type() != QDBusMessage::ReplyMessage) {
        const QString reason = QStringLiteral("The accessibility bus did not start (package "
                                              "at-spi2-core): ") +
                               address.errorMessage();
        VELTARO_ENVIRONMENT_MISSING("atspi", reason);
    }
    // Replaces the unconnected m_bus; every later call and the signal subscription use this
    // connection.
    m_bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(),
                                          QStringLiteral("a11y"));
    if (!m_bus.isConnected())
        VELTARO_ENVIRONMENT_MISSING("atspi",
                                    QStringLiteral("The accessibility bus cannot be reached: ") +
                                        m_bus.lastError().message());
    // The child is forced onto the xcb platform below, so it needs an X display.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        VELTARO_ENVIRONMENT_MISSING("atspi", "No X display for the window: run this test through "
                                             "tests/ui/with-accessibility-bus.");

    // Listening before the window starts, so that it sends these events from the beginning.
    QDBusMessage listen =
        QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                       kRegistry, QStringLiteral("RegisterEvent"));
    // Tells the registry which event this client wants; the signal itself is matched by the
    // connect call below.
    listen << QStringLiteral("object:property-change:accessible-name");
    const QDBusMessage listening = m_bus.call(listen, QDBus::Block, kCallTimeoutMs);
    QVERIFY2(listening.type() == QDBusMessage::ReplyMessage, qPrintable(listening.errorMessage()));
    // Empty service and path match the signal from any sender and object on the bus.
    QVERIFY(m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                          QStringLiteral("PropertyChange"), &m_events,
                          SLOT(propertyChanged(QDBusMessage))));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes Qt register with the accessibility bus even when it does not detect an assistive
    // technology running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Debian 12's libxkbcommon-x11 hands strndup a length beyond its buffer while Qt's X11
    // platform starts; in the sanitizer build that system library's fault would end the window.
    QStringList asan = environment.value(QStringLiteral("ASAN_OPTIONS"))
                           .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Appended to whatever options are already set; SkipEmptyParts keeps an unset variable from
    // producing a leading colon.
    asan << QStringLiteral("intercept_strndup=0");
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.join(QLatin1Char(':')));
    m_process.setProcessEnvironment(environment);
    // The child's output goes straight to the test's own streams, so its messages show in the test
    // log.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(veltaro::test::buildPath("VELTARO_A11Y_WINDOW"), {});
    QVERIFY2(m_process.waitForStarted(), qPrintable(m_process.errorString()));
    // The condition also turns true if the child exits, so a crashed window ends the wait at once
    // and the comparison below reports it.
    QTRY_VERIFY_WITH_TIMEOUT(m_process.state() != QProcess::Running || findWindow(),
                             kStartTimeoutMs);
    QCOMPARE(m_process.state(), QProcess::Running);
}

// Asks the child to quit, and kills it only if it has not finished within kCallTimeoutMs.
void TestAtSpi::cleanupTestCase() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kCallTimeoutMs))
        m_process.kill();
}

// Lists every named object as role, name and description in parentheses; for example role text,
// name 商品条码 and description 必填 give "text: 商品条码 (必填)". Only presence is checked, so extra lines
// and order do not matter, and the listing is printed to help diagnose a mismatch.
void TestAtSpi::namedControls() {
    QStringList listing;
    for (const Node &node : tree(m_window)) {
        if (node.name.isEmpty())
            continue;
        QString line = node.role + QStringLiteral(": ") + node.name;
        if (!node.description.isEmpty())
            line += QStringLiteral(" (") + node.description + QLatin1Char(')');
        qInfo("%s", qUtf8Printable(line));
        listing << line;
    }
    const QStringList expected{
        QStringLiteral("frame: Veltaro收银系统-远程入库"),
        QStringLiteral("text: 商品条码 (必填)"),
        QStringLiteral("text: 商品名称 (必填)"),
        QStringLiteral("text: 商品货号"),
        QStringLiteral("text: 规格"),
        QStringLiteral("text: 进价"),
        QStringLiteral("text: 零售价"),
        QStringLiteral("text: 会员价"),
        QStringLiteral("text: 数量 (必填)"),
        QStringLiteral("text: 盘点数量 (必填)"),
        QStringLiteral("text: 店铺ID"),
        QStringLiteral("text: 密码"),
        QStringLiteral("push button: 提交录入"),
        QStringLiteral("push button: 提交盘点数量"),
        QStringLiteral("push button: 登录"),
        QStringLiteral("push button: 关闭"),
        QStringLiteral("link: ") + veltaro::VendorHomeUrl(),
        QStringLiteral("panel: 登录(同手机APP登录密码)"),
        QStringLiteral("label: *需配合Veltaro收银V2023版使用，电脑端需打开运行"),
    };
    for (const QString &line : expected)
        QVERIFY2(listing.contains(line), qPrintable(line));
}

// Shows that a failed login is announced: pressing login through AT-SPI must rename the status
// line, and its new name must be the login-failed text.
void TestAtSpi::outcomeAnnounced() {
    const QList<Node> nodes = tree(m_window);
    const auto named = [&nodes](const QString &role, const QString &name) {
        return std::find_if(nodes.cbegin(), nodes.cend(), [&](const Node &node) {
            // A null name matches any name of the role; find_if returns the first match in
            // breadth-first order.
            return node.role == role && (name.isNull() || node.name == name);
        });
    };
    const auto statusBar = named(QStringLiteral("status bar"), QString());
    QVERIFY(statusBar != nodes.cend());
    QVERIFY(!statusBar->children.isEmpty());
    // The status bar's first child is taken as the status line whose name carries the outcome.
    const AccessibleRef statusLine = statusBar->children.first();
    const auto login = named(QStringLiteral("push button"), QStringLiteral("登录"));
    QVERIFY(login != nodes.cend());

    const QString action = QStringLiteral("org.a11y.atspi.Action");
    const auto actions = call(login->ref, action, QStringLiteral("GetActions"))
                             .arguments()
                             .value(0)
                             .value<QDBusArgument>();
    // GetActions replies with an array of (name, description, key binding) structures; the index
    // of the one named Press is what DoAction takes, and -1 means no such action.
    int press = -1;
    actions.beginArray();
    for (int index = 0; !actions.atEnd(); ++index) {
        QString name;
        QString description;
        QString keys;
        actions.beginStructure();
        actions >> name >> description >> keys;
        actions.endStructure();
        if (name == QLatin1String("Press"))
            press = index;
    }
    actions.endArray();
    QVERIFY(press >= 0);

    // Cleared just before the press so only name changes it causes can satisfy the wait.
    m_events.nameChanges.clear();
    QCOMPARE(call(login->ref, action, QStringLiteral("DoAction"), {press}).type(),
             QDBusMessage::ReplyMessage);
    // Waiting for the event first shows the change was announced, not merely readable afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.nameChanges.contains(statusLine), kCallTimeoutMs);
    QCOMPARE(text(statusLine, QStringLiteral("Name")), veltaro::test::kLoginFailed);
}

// The test process itself opens no window; all the GUI runs in the child.
QTEST_GUILESS_MAIN(TestAtSpi)
#include "tst_atspi.moc"
