// Qt's own texts in Chinese whatever the system's language (CTest runs this under LC_ALL=C.UTF-8):
// the buttons of its dialogs and the fields' context menus.
#include "ui/qttranslations.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

class TestQtTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chineseWhateverTheLocale();
};

void TestQtTexts::chineseWhateverTheLocale() {
    // Checks first that the process locale is not Chinese, so the texts compared below can only
    // come from the installed translations.
    QVERIFY(QLocale().language() != QLocale::Chinese);
    // Installed before any widget is built, so the buttons and menu below are created with the
    // Chinese texts in place.
    veltaro::installChineseQtTexts();
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // Only the first character is compared, so any text after it, such as a shortcut marker, does
    // not fail the check.
    QVERIFY(buttons.button(QDialogButtonBox::Yes)->text().startsWith(u'是'));
    QVERIFY(buttons.button(QDialogButtonBox::No)->text().startsWith(u'否'));

    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    // Only the paste action is checked; if no action has that object name, nothing is compared.
    for (QAction *action : menu->actions()) {
        if (action->objectName() == u"edit-paste")
            QVERIFY2(action->text().contains(QStringLiteral("粘贴")), qPrintable(action->text()));
    }
}

// Creates the application object and runs each private slot as a test function.
QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
