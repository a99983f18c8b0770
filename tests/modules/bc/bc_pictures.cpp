// Draws the bus controller's widgets into PNG files, for a look at them, and lists any text
// a widget shows only in part:
//   bc_pictures out-folder   (under xvfb-run)

#include "modules/bc/bcdlg_form.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace {

QString folder;

void picture(QWidget& widget, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    for (const QString& clipped : fixture::clipped_texts(widget))
        std::printf("%s: clipped %s\n", qPrintable(name), qPrintable(clipped));
}

} // namespace

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    QApplication app(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // The window's form, one picture per tab.
    QWidget window;
    Ui::BcDlgForm form;
    form.setupUi(&window);
    const char* tabs[] = {"bc_form_editor", "bc_form_run", "bc_form_config"};
    for (int tab = 0; tab < 3; ++tab) {
        form.tabWidget->setCurrentIndex(tab);
        picture(window, QLatin1String(tabs[tab]));
    }
    return 0;
}
