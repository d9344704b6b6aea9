#pragma once

#include <QString>

// The window's status texts, as the tests pin them: word for word what the operator reads.
namespace veltaro::test {

inline const QString kLoginDone = QStringLiteral("登录成功!");
inline const QString kLoginFailed = QStringLiteral("登录失败!");
inline const QString kStockInDone =
    QStringLiteral("已提交入库数据到服务器端。收银电脑需保持打开状态");
inline const QString kStockInFailed = QStringLiteral("提交入库数据错误，请联系客服");
inline const QString kStockTakeDone = QStringLiteral("已提交盘点数据到服务器端");
inline const QString kStockTakeFailed = QStringLiteral("提交盘点数据错误，请联系客服");

} // namespace veltaro::test
