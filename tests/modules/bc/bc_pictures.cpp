// Draws the bus controller's widgets into PNG files, for a look at them, and lists any text
// a widget shows only in part:
//   bc_pictures out-folder   (under xvfb-run)

#include "framework/gui/main/startup_registration.h"
#include "modules/bc/bcdlg_form.h"
#include "modules/bc/bcmsge.h"
#include "modules/bc/trview.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <fstream>

namespace {

QString folder;

void picture(QWidget& widget, const QString& name)
{
    fixture::save_picture(widget, folder, name);
}

} // namespace

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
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

    // The message editor with a message of each kind.
    const quint16 kinds[][2] = {{0x0843, 0}, {0xFC85, 0}, {0x2843, 0x1C83}, {0x1011, 0}};
    for (int kind = 0; kind < 4; ++kind) {
        BcMsgEditor editor(nullptr, 0);
        auto words = bc::MsgWords::from_words(kinds[kind][0], kinds[kind][1]);
        for (int i = 0; i < words->data_count(); ++i)
            words->data()[i] = quint16(0x1000 * (i + 1) + 5);
        editor.setEditee(*words);
        picture(editor, QStringLiteral("bc_msg_editor_%1").arg(kind));
    }

    // A two-digit field being typed in, its cursor after the second digit.
    {
        BcMsgEditor editor(nullptr, 2);
        editor.show();
        editor.activateWindow();
        QApplication::processEvents();
        auto* field = editor.findChild<QLineEdit*>(QStringLiteral("txRt"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, QStringLiteral("27"));
        picture(editor, QStringLiteral("bc_msg_editor_typing"));
    }

    // The frame list: a few kinds of messages, the second selected, at two widths; and its
    // text export at 26 characters.
    BcMessageList frame;
    auto add = [&](std::unique_ptr<bc::MsgWords> words, quint16 bccw, quint16 gap) {
        frame_insert_message(frame, frame.end(), bc::AceMsg(std::move(words), bccw, gap));
    };
    auto data = bc::MsgWords::compose(1, 2, 3, 0);
    data->data()[0] = 0x1234;
    data->data()[1] = 0x00AB;
    data->data()[2] = 0xFFFF;
    add(std::move(data), 0x0180, 100);
    add(bc::MsgWords::compose_rt_to_rt(3, 4, 5, 2, 3), 0x0000, 0);
    add(bc::MsgWords::compose(31, 0, 1, 0), 0x0080, 0);
    add(bc::MsgWords::compose(2, 0, 17, 0), 0x7EA0, 0);
    add(bc::MsgWords::compose(4, 3, 0, 0), 0x0080, 20);
    bc::TraceVwr view(nullptr, Qt::WindowFlags(),
                      std::make_unique<bc::NavTaskList>(&frame, std::make_unique<bc::draw::AceDisplayFormatter>()));
    view.setFont(QFont(QStringLiteral("Courier New"), 8, 75));
    for (int length : {26, 46}) {
        view.setLineLen(length);
        view.resize(view.width(), 420);
        view.show();
        QApplication::processEvents();
        if (!view.selection())
            view.notify(bc::kListReplaced);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 70));
        picture(view, QStringLiteral("bc_frame_view_%1").arg(length));
    }
    view.setLineLen(26);
    std::ofstream text(QDir(folder).filePath(QStringLiteral("bc_frame_export_26.txt")).toLocal8Bit().constData());
    view.exportText(text);

    // The whole window at the detailed level with three messages, the second selected, after
    // one pass on the emulated bus to terminal 5.
    fixture::BcStand stand;
    if (!stand.ready())
        return 1;
    const fixture::Rt rt = fixture::openRt(5);
    BcMessageList& messages = stand.config().frame.messages;
    frame_insert_message(messages, messages.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(messages, messages.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x4180, 20));
    frame_insert_message(messages, messages.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    bc::Dlg& dlg = *stand.window();
    dlg.change_gui_level(DevWinBottomPanel::stDETAILED);
    dlg.frameView()->notify(bc::kListReplaced);
    dlg.configController().force_resync();
    stand.form().useChipRam->setChecked(true);
    dlg.show();
    QApplication::processEvents();
    stand.form().tabWidget->setCurrentIndex(0);
    QApplication::processEvents();
    for (int y = 1; y < dlg.frameView()->height() && dlg.editee() != &*std::next(messages.begin()); y += 3)
        QTest::mouseClick(dlg.frameView(), Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
    picture(dlg, QStringLiteral("bc_window_editor"));
    stand.form().tabWidget->setCurrentIndex(2);
    picture(dlg, QStringLiteral("bc_window_config"));
    stand.form().tabWidget->setCurrentIndex(1);
    dlg.run();
    for (int i = 0; i < 200 && dlg.runState() != 0; ++i) {
        QTest::qWait(2);
        vx3emu_advance(100);
    }
    QTest::qWait(700); // the trace control's statistics refresh
    dlg.updateCounters();
    picture(dlg, QStringLiteral("bc_window_run"));
    return rt.handle != 0 ? 0 : 1;
}
