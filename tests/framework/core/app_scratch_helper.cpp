// Builds an application object in a process of its own and prints the file of its
// project-settings store, so a test can see that two processes never share it.
#include "framework/core/MKOApplication.h"
#include "framework/gui/main/startup_registration.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    run_startup_registrations();
    QCoreApplication app(argc, argv);
    mko::core::MKOApplication application;
    std::printf("%s\n", qPrintable(application.projectSettings()->fileName()));
    std::fflush(stdout);
    // Wait until the test says so, so both helpers run at the same time.
    std::getchar();
    return 0;
}
