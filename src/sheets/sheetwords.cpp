#include "sheets/sheetwords.h"

namespace veltaro::sheets {

QString wrongShopText(const QString &sheetShop, const QString &loggedInShop) {
    return QStringLiteral("这张单据是店铺 %1 的，现在登录的是店铺 %2：不能发送。请用店铺 %1 "
                          "登录后再提交")
        .arg(sheetShop, loggedInShop);
}

QString notLoggedInText() {
    return QStringLiteral("还没有登录：请先用这张单据的店铺ID和密码登录，再提交");
}

QString noSheetIdText() {
    return QStringLiteral("这张单据没有编号，无法记录发送结果：什么也没有发送");
}

QString emptySheetText() {
    return QStringLiteral("单据里没有行，没有要发送的");
}

QString invalidLinesText(int count) {
    return QStringLiteral("有 %1 行无效，什么也没有发送。改正这些行后再提交").arg(count);
}

QString journalBusyText() {
    return QStringLiteral("veltaro-batch 正在发送（发送日志由它占用）：请等它发送完再提交");
}

QString confirmUnknownText(int count) {
    return QStringLiteral(
               "有 %1 行上次发送后结果未知：服务可能已经入账。再发送这些行，可能会入账两次。"
               "请先在收银窗口或店铺 App 里查这些条码的库存，确认没有入账后再重发")
        .arg(count);
}

QString confirmEditedText(int count) {
    return QStringLiteral("有 %1 行已确认入库后又改过：再发送会把改过的行再入库一次，"
                          "原来的入库不会撤销")
        .arg(count);
}

QString heldBackText() {
    return QStringLiteral("已确认入库后又改过，没有确认重发，这次没有发送");
}

} // namespace veltaro::sheets
