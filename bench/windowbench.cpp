// Window ready: constructing and first painting TForm1 offscreen beside a bare window of the same
// size that paints text in the same fonts. Each run is a child process of its own, so that its
// time includes loading the fonts and its peak memory holds one window only. Beside them, the
// first login of a freshly painted window against a later one.
#include "net/httpsclient.h"
#include "testing/benchsupport.h"
#include "testing/serverthread.h"
#include "testing/testcerts.h"
#include "ui/application.h"
#include "ui/fonts.h"
#include "ui/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <memory>

using namespace veltaro::bench;

namespace {

constexpr int kRunsPerSide = 7;
const QString kForm = QStringLiteral("form");
const QString kBare = QStringLiteral("bare");

// The texts and fonts that TForm1 shows, drawn on a plain window of its size.
class BareWindow : public QWidget {
public:
    BareWindow() { setFixedSize(625, 557); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QList<std::pair<QFont, QString>> lines{
            {veltaro::songFont(15), QStringLiteral("远程入库 远程盘点 条码 名称 货号 规格")},
            {veltaro::songFont(14), QStringLiteral("进价 售价 会员价 数量 提交录入")},
            {veltaro::yaheiFont(15), QStringLiteral("6901234567892 矿泉水 550ml")},
            {veltaro::yaheiFont(16), QStringLiteral("1,234.50 12.80 9.90")},
            {veltaro::songFont(13),
             QStringLiteral("已提交入库数据到服务器端。收银电脑需保持打开状态")},
        };
        int y = 30;
        for (const auto &[font, text] : lines) {
            painter.setFont(font);
            painter.drawText(20, y, text);
            y += 40;
        }
    }
};

// Takes the figures once the window's first paint, its children's included, is over. Taken there,
// before what the window leaves for after its first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, const QElapsedTimer &timer)
        : m_timer(timer) {
        window->installEventFilter(this);
    }

    // Runs the events until the first paint is over. A local loop: after QCoreApplication::quit()
    // no nested loop would run, PostJson's included.
    void wait() { m_loop.exec(); }

    double readyMs = 0;
    qint64 peakKiB = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: it runs after the whole repaint that this paint event belongs to.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    readyMs = m_timer.nsecsElapsed() / 1e6;
                    peakKiB = peakMemoryKiB();
                    m_loop.quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    const QElapsedTimer &m_timer;
    QEventLoop m_loop;
};

// One side in this process: "<construct ms> <first paint ms> <peak KiB>".
int measureSide(int argc, char **argv, const QString &side) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> window;
    if (side == kForm)
        window = std::make_unique<TForm1>();
    else
        window = std::make_unique<BareWindow>();
    const double constructed = timer.nsecsElapsed() / 1e6;
    FirstPaint firstPaint(window.get(), timer);
    window->show();
    firstPaint.wait();
    out() << fixed(constructed, 3) << ' ' << fixed(firstPaint.readyMs - constructed, 3) << ' '
          << firstPaint.peakKiB << Qt::endl;
    return 0;
}

// Two logins from a window that has just been painted: "<first ms> <second ms>". The first pays
// for whatever the window left for later, the second is an ordinary one.
int measureLogins(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    ServerThread server(
        veltaro::test::answerOnce(veltaro::test::httpReply(200, "{\"success\":false}")));
    if (!server.listening())
        return 1;
    TForm1 form(server.url(QString()));
    form.SslHttpCli1->addCaCertificates({veltaro::test::certificate(QStringLiteral("ca"))});
    QElapsedTimer timer;
    timer.start();
    FirstPaint firstPaint(&form, timer);
    form.show();
    firstPaint.wait();
    // What the window queued for after its first paint runs before the operator could type.
    QCoreApplication::processEvents();
    form.shopidEdit->setText(QStringLiteral("100001"));
    form.passEdit->setText(QStringLiteral("secret"));
    QList<double> ms;
    for (int login = 0; login < 2; ++login) {
        timer.restart();
        form.loginbtnClick();
        ms.append(timer.nsecsElapsed() / 1e6);
        if (form.statusText() != QStringLiteral("登录失败!"))
            return 1;
    }
    out() << fixed(ms.at(0), 3) << ' ' << fixed(ms.at(1), 3) << Qt::endl;
    return 0;
}

struct Side {
    QList<double> constructMs;
    QList<double> paintMs;
    QList<double> totalMs;
    QList<double> peakMiB;
};

bool runSide(const QString &side, Side *figures) {
    const QList<QByteArray> fields = runSelf({QStringLiteral("--side"), side}).split(' ');
    if (fields.size() != 3)
        return false;
    const double construct = fields.at(0).toDouble();
    const double paint = fields.at(1).toDouble();
    figures->constructMs.append(construct);
    figures->paintMs.append(paint);
    figures->totalMs.append(construct + paint);
    figures->peakMiB.append(fields.at(2).toDouble() / 1024);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--side")
        return measureSide(argc, argv, QString::fromLatin1(argv[2]));
    if (argc == 2 && QByteArray(argv[1]) == "--logins")
        return measureLogins(argc, argv);

    QCoreApplication app(argc, argv);
    if (!ensureCertificates())
        return 1;
    Side form;
    Side bare;
    QList<double> firstLoginMs;
    QList<double> laterLoginMs;
    // Alternating, so that a slow moment of the machine falls on both sides alike.
    for (int run = 0; run < kRunsPerSide; ++run) {
        const QList<QByteArray> logins = runSelf({QStringLiteral("--logins")}).split(' ');
        if (!runSide(kBare, &bare) || !runSide(kForm, &form) || logins.size() != 2) {
            out() << "a measuring run failed" << Qt::endl;
            return 1;
        }
        firstLoginMs.append(logins.at(0).toDouble());
        laterLoginMs.append(logins.at(1).toDouble());
    }
    for (const auto &[name, side] : {std::pair{QStringLiteral("TForm1"), &form},
                                     std::pair{QStringLiteral("bare window"), &bare}}) {
        out() << name << ", median of " << kRunsPerSide << " runs: construct "
              << fixed(median(side->constructMs), 1) << " ms, first paint "
              << fixed(median(side->paintMs), 1) << " ms, ready " << fixed(median(side->totalMs), 1)
              << " ms, peak memory " << fixed(median(side->peakMiB), 1) << " MiB" << Qt::endl;
    }
    const double formMs = median(form.totalMs);
    const double bareMs = median(bare.totalMs);
    const double formMiB = median(form.peakMiB);
    const double bareMiB = median(bare.peakMiB);
    const QString nearOne = QStringLiteral("ratio near 1");
    tableRow(QStringLiteral("window ready (construct + first paint)"),
             u"TForm1 " + fixed(formMs, 1) + u" ms", u"bare " + fixed(bareMs, 1) + u" ms",
             fixed(formMs / bareMs, 2), nearOne);
    tableRow(QStringLiteral("window peak memory"), u"TForm1 " + fixed(formMiB, 1) + u" MiB",
             u"bare " + fixed(bareMiB, 1) + u" MiB", fixed(formMiB / bareMiB, 2), nearOne);
    const double firstMs = median(firstLoginMs);
    const double laterMs = median(laterLoginMs);
    out() << "login from a freshly painted window, median of " << kRunsPerSide << " runs: first "
          << fixed(firstMs, 1) << " ms, second " << fixed(laterMs, 1) << " ms" << Qt::endl;
    tableRow(QStringLiteral("first login after the first paint"),
             u"first " + fixed(firstMs, 1) + u" ms", u"second " + fixed(laterMs, 1) + u" ms",
             fixed(firstMs / laterMs, 2), nearOne);
    return 0;
}
