#pragma once
// The main function of every test executable:
//   TAVRIN_TEST_MAIN(MyTest)
// It gives the test a private HOME and XDG folders (so settings, documents and runtime
// files never touch the user's), runs the program's start-up registrations and then
// the QtTest class under a QApplication (offscreen, set by the CTest registration).

#include "framework/gui/main/startup_registration.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QtTest>

#define TAVRIN_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv)                          \
    {                                                        \
        fixture::isolate_environment();                 \
        run_startup_registrations();                         \
        QApplication app(argc, argv);                        \
        TestClass test;                                      \
        return QTest::qExec(&test, argc, argv);              \
    }
