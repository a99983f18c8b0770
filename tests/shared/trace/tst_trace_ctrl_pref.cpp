// The trace preferences of a configuration: their element, field names and defaults.

#include "framework/io/archive.h"
#include "shared/trace/trace_ctrl_pref.h"
#include "tests/support/test_main.h"

#include <QDomDocument>

// Takes a TraceCtrlPref through a DOMArchive and back, since the element and field names checked
// here are what a saved configuration holds. One test writes a preference and inspects the
// resulting XML tree. The other reads the written archive back, then reads an element with no
// fields into the same object, so its last step depends on the values left by the step before.
class TraceCtrlPrefTest : public QObject {
    Q_OBJECT
private slots:
    void writesItsTwoFieldsInOrder();
    void readsBackAndResetsMissingFields_data();
    void readsBackAndResetsMissingFields();
};

void TraceCtrlPrefTest::writesItsTwoFieldsInOrder()
{
    trace::TraceCtrlPref pref;
    pref.saveAll_ = true;
    mko::io::DOMArchive archive;
    archive.write(pref);
    const QDomElement root = archive.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("TraceCtrlPref"));
    QStringList names;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    // The whole list is compared, so an added, missing or reordered field fails the test.
    QCOMPARE(names, (QStringList{QStringLiteral("saveAll_"), QStringLiteral("showExtendedInfo_")}));
}

void TraceCtrlPrefTest::readsBackAndResetsMissingFields_data()
{
    QTest::addColumn<bool>("saveAll");
    QTest::addColumn<bool>("extended");
    QTest::newRow("neither") << false << false;
    QTest::newRow("save all") << true << false;
    QTest::newRow("extended") << false << true;
    QTest::newRow("both") << true << true;
}

void TraceCtrlPrefTest::readsBackAndResetsMissingFields()
{
    QFETCH(bool, saveAll);
    QFETCH(bool, extended);
    trace::TraceCtrlPref written;
    written.saveAll_ = saveAll;
    written.showExtendedInfo_ = extended;
    mko::io::DOMArchive archive;
    archive.write(written);

    trace::TraceCtrlPref read;
    // Both fields start opposite to the expected values, so a read that leaves one untouched
    // cannot pass.
    read.saveAll_ = !saveAll;
    read.showExtendedInfo_ = !extended;
    archive.read(read);
    QCOMPARE(read.saveAll_, saveAll);
    QCOMPARE(read.showExtendedInfo_, extended);

    // A file without the fields gives the defaults.
    mko::io::DOMArchive bare;
    QVERIFY(bare.setContent(QStringLiteral("<TraceCtrlPref/>")));
    // In the row "both" the object holds true twice here, so the read must write the defaults
    // itself.
    bare.read(read);
    QCOMPARE(read.saveAll_, false);
    QCOMPARE(read.showExtendedInfo_, false);
}

TAVRIN_TEST_MAIN(TraceCtrlPrefTest)
#include "tst_trace_ctrl_pref.moc"
