#pragma once
// The main function of a test of file formats and persistence:
//   TAVRIN_FILE_TEST_MAIN(MyTest)
// Like TAVRIN_TEST_MAIN, but such a test links only the persistence, device-model and
// project libraries: no widgets, no adapter library. It builds their metaobjects, in the
// program's start-up order, and runs under a QCoreApplication.

#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QtTest>

namespace fixture {
// The metaobjects of the device model and the project file, in start-up order.
void register_file_format_metaobjects();
} // namespace fixture

#define TAVRIN_FILE_TEST_MAIN(TestClass)                     \
    int main(int argc, char** argv)                          \
    {                                                        \
        fixture::isolate_environment();                 \
        fixture::register_file_format_metaobjects();    \
        QCoreApplication app(argc, argv);                    \
        TestClass test;                                      \
        return QTest::qExec(&test, argc, argv);              \
    }
