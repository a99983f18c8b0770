// The BC window's construction and frame editing.

#include "modules/bc/bcmsge.h"
#include "modules/bc/trview.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/test_main.h"

namespace {

// Command words of the list, in order, and checks the indexes run 0..n-1.
QList<int> commands_of(const BcMessageList& list)
{
    QList<int> words;
    int index = 0;
    for (const bc::AceMsg& message : list) {
        if (message.index != index++)
            return {-1};
        words << (message.words ? message.words->cmd() : -2);
    }
    return words;
}

} // namespace

class TestBcDlg : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // On an empty frame "new" adds RT 0 transmitting one word from subaddress 1 on bus A.
    void newOnEmptyFrame()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        QVERIFY(stand.form().new_msg->isEnabled());
        QVERIFY(!stand.form().del_msg->isEnabled());
        stand.form().new_msg->click();
        const BcMessageList& list = stand.config().frame.messages;
        QCOMPARE(commands_of(list), QList<int>({0x0421}));
        QCOMPARE(list.front().bccw, quint16(0x0080));
        QCOMPARE(list.front().gaptime, quint16(0));
        QCOMPARE(stand.window()->editee(), &list.front());
    }
};

TAVRIN_TEST_MAIN(TestBcDlg)
#include "tst_bc_dlg.moc"
