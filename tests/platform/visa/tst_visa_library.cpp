#include "platform/visa/visa_library.h"
#include "tests/support/test_main.h"

using mko::visa::VisaEntryPoints;
using mko::visa::VisaLibrary;

namespace {

// Not the opposite of all_set(): a half-filled table fails both, which is how an entry point left
// over from a failed load shows up.
bool all_null(const VisaEntryPoints& api)
{
    return !api.viOpenDefaultRM && !api.viFindRsrc && !api.viFindNext && !api.viOpen && !api.viClose
        && !api.viGetAttribute && !api.viIn16 && !api.viOut16 && !api.viStatusDesc;
}

bool all_set(const VisaEntryPoints& api)
{
    return api.viOpenDefaultRM && api.viFindRsrc && api.viFindNext && api.viOpen && api.viClose
        && api.viGetAttribute && api.viIn16 && api.viOut16 && api.viStatusDesc;
}

} // namespace

class VisaLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void unusable_library_leaves_nothing_data();
    void unusable_library_leaves_nothing();
    void complete_library_stays_loaded();
    void library_name_comes_from_the_environment();
};

void VisaLibraryTest::unusable_library_leaves_nothing_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("no such library") << QStringLiteral("tavrin_no_such_visa_library");
    QTest::newRow("entry point missing") << QStringLiteral(FAKE_VISA_INCOMPLETE_LIB);
}

void VisaLibraryTest::unusable_library_leaves_nothing()
{
    QFETCH(QString, library);
    VisaLibrary visa;
    QVERIFY(!visa.load(library));
    QVERIFY(!visa.is_loaded());
    QVERIFY(all_null(visa.api()));
    // A failed load may be tried again, with a usable library this time.
    QVERIFY(visa.load(QStringLiteral(FAKE_VISA_LIB)));
}

void VisaLibraryTest::complete_library_stays_loaded()
{
    VisaLibrary visa;
    QVERIFY(visa.load(QStringLiteral(FAKE_VISA_LIB)));
    QVERIFY(all_set(visa.api()));
    // The name is bad, yet load() returns true, because a loaded library stays in place and its
    // entry points remain set.
    QVERIFY(visa.load(QStringLiteral("tavrin_no_such_visa_library")));
    QVERIFY(all_set(visa.api()));
}

void VisaLibraryTest::library_name_comes_from_the_environment()
{
    // The variable may be set in the caller's environment, which would hide the default name.
    qunsetenv("TAVRIN_VISA_LIB");
    QCOMPARE(mko::visa::visa_library_name(), QStringLiteral("visa"));
    qputenv("TAVRIN_VISA_LIB", "/opt/lib/libother-visa.so");
    QCOMPARE(mko::visa::visa_library_name(), QStringLiteral("/opt/lib/libother-visa.so"));
    qunsetenv("TAVRIN_VISA_LIB");
}

TAVRIN_TEST_MAIN(VisaLibraryTest)
#include "tst_visa_library.moc"
