// Window ready: constructing and first painting TForm1 offscreen beside a bare window of the same
// size that paints text in the same fonts. Each run is a child process of its own, so that its
// time includes loading the fonts and its peak memory holds one window only.
#include "testing/benchsupport.h"
#include "ui/application.h"
#include "ui/fonts.h"
#include "ui/form1.h"

#include <QApplication>
#include <QElapsedTimer>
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

// Quits the event loop once the window's first paint, its children's included, is over.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: it runs after the whole repaint that this paint event belongs to.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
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
    FirstPaint firstPaint(window.get());
    window->show();
    QApplication::exec();
    const double painted = timer.nsecsElapsed() / 1e6;
    out() << fixed(constructed, 3) << ' ' << fixed(painted - constructed, 3) << ' '
          << peakMemoryKiB() << Qt::endl;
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

    QCoreApplication app(argc, argv);
    Side form;
    Side bare;
    // Alternating, so that a slow moment of the machine falls on both sides alike.
    for (int run = 0; run < kRunsPerSide; ++run) {
        if (!runSide(kBare, &bare) || !runSide(kForm, &form)) {
            out() << "a measuring run failed" << Qt::endl;
            return 1;
        }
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
    return 0;
}
