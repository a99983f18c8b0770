#pragma once
// The tree's «Имена» dialog answered as the user answers it.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <utility>

namespace fixture {

// Once the names dialog is up: its fields cleared and typed into as the user types, then a
// click on OK. `typed` tells whether the dialog was found and answered.
inline void type_names_when_asked(const QString& device_name, const QString& config_name, bool* typed)
{
    auto* watch = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* device = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("ledDevice")) : nullptr;
        auto* config = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("ledConf")) : nullptr;
        auto* ok = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("okButton")) : nullptr;
        if (!device || !config || !ok) {
            if (waited->elapsed() > 10000) {
                watch->deleteLater();
                delete waited;
            }
            return;
        }
        watch->stop();
        watch->deleteLater();
        delete waited;
        for (auto [edit, text] : {std::pair{device, device_name}, std::pair{config, config_name}}) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            // Letters typed one key at a time, Cyrillic ones too (keyClicks takes ASCII only).
            for (const QChar letter : text) {
                QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
            }
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        *typed = true;
    });
    watch->start();
}


} // namespace fixture
