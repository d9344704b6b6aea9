#pragma once

#include "standin/clock.h"
#include "standin/store.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace veltaro::standin::test {

// Far below the real count: these tests check what is stored, not how slow guessing is.
inline constexpr int kFastIterations = 1000;

// A clock that moves only when a test moves it.
struct ManualClock {
    QDateTime now{QDate(2024, 5, 1), QTime(9, 30), Qt::UTC};
    Clock clock() {
        return [this] { return now; };
    }
};

// A fresh database in its own folder, with one shop and a small catalogue.
struct StoreFixture {
    QTemporaryDir dir;
    Store store{kFastIterations};

    QString path() const { return dir.filePath(QStringLiteral("standin.sqlite")); }

    bool setUp() {
        return dir.isValid() && store.open(path()) &&
               store.addShop(QStringLiteral("100001"), QStringLiteral("s3cret pw"),
                             ShopMode::AddOnly) == StoreStatus::Ok &&
               store.importGoods({{QStringLiteral("6901234567892"), QStringLiteral("矿泉水"),
                                   QStringLiteral("550ml"), 200}});
    }
};

} // namespace veltaro::standin::test
