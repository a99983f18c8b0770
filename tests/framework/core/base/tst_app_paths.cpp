/*
 * Pins down where the program keeps its data folder, how a path gets its closing separator and
 * which Russian sentence a file error code yields. The table-driven tests take their rows from the
 * `_data` slot of the same name, which Qt Test runs first. The last test approaches the same
 * sentences from a real QFile whose open has failed.
 */
#include "framework/core/base/app_paths.h"
#include "framework/core/base/file_error_text.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>

class AppPathsTest : public QObject {
    Q_OBJECT
private slots:
    void data_folder_created_inside_documents();
    void trailing_separator_data();
    void trailing_separator();
    void file_error_texts_data();
    void file_error_texts();
    void failed_open_reports_open_error();
};

void AppPathsTest::data_folder_created_inside_documents()
{
    const QString documents = special_folder_path(sfPersonal);
    QVERIFY(!documents.isEmpty());
    // The test does not make the folder itself, so the existence check has to come after this
    // call.
    const QString folder = app_data_folder();
    QCOMPARE(folder, QDir(documents).filePath(QStringLiteral("TAVRIN")));
    QVERIFY(!folder.endsWith(QLatin1Char('/')));
    QVERIFY(QDir(folder).exists());
    QCOMPARE(app_data_folder(), folder); // second call finds the existing folder
}

void AppPathsTest::trailing_separator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("/home/u") << QStringLiteral("/home/u/");
    QTest::newRow("already ends") << QStringLiteral("/home/u/") << QStringLiteral("/home/u/");
    // An empty path turns into the root "/" and does not stay empty, so a caller with no folder in
    // hand has to test for that before the call.
    QTest::newRow("empty") << QString() << QStringLiteral("/");
}

void AppPathsTest::trailing_separator()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(with_trailing_backslash(path), expected);
}

void AppPathsTest::file_error_texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString n = QStringLiteral("f.mkows");
    // `%1` is filled with the name in `n`, so code 5 expects "Не могу открыть файл f.mkows".
    auto row = [&](int code, const char* utf8) {
        QTest::newRow(qPrintable(QString::number(code))) << code << QString::fromUtf8(utf8).arg(n);
    };
    // Codes 0 to 14 follow the numbering of QFile's own error values, which lets the last test
    // pass a QFile and get the sentence of code 5.
    row(0, "Нет ошибок при работе с файлом %1");
    row(1, "Не могу прочитать данные из файла %1");
    row(2, "Не могу записать данные в файл %1");
    row(3, "Фатальная ошибка при работе с файлом %1");
    row(4, "Ошибка при работе с файлом %1: Недостаточно места на диске");
    row(5, "Не могу открыть файл %1");
    row(6, "Ошибка при работе с файлом %1: Операция была аварийно завершена");
    row(7, "Ошибка при работе с файлом %1: Дождаться завршения операции не удалось, прервана по таймауту");
    row(8, "Возникла неизвестная ошибка при работе с файлом %1");
    row(9, "файл %1 не может быть удален");
    row(10, "файл %1 не может быть переименован");
    row(11, "Текущая позиция в файле %1 не может быть изменена");
    row(12, "Размер файла %1 не может быть изменен");
    row(13, "Отказано в доступе к файлу %1");
    row(14, "Ошибка при копирование файла %1");
    // A number past the last listed code, 14, gets the same sentence as code 8.
    row(42, "Возникла неизвестная ошибка при работе с файлом %1");
}

void AppPathsTest::file_error_texts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(file_error_text(code, QStringLiteral("f.mkows")), text);
}

void AppPathsTest::failed_open_reports_open_error()
{
    // The parent folder is missing, so the open fails whatever rights the user running the test
    // has.
    const QString name = QDir::temp().filePath(QStringLiteral("no-such-folder/x.mkows"));
    QFile file(name);
    QVERIFY(!file.open(QIODevice::ReadOnly));
    QCOMPARE(file.error(), QFile::OpenError);
    QCOMPARE(file_error_text(file), QStringLiteral("Не могу открыть файл %1").arg(name));
}

TAVRIN_TEST_MAIN(AppPathsTest)
#include "tst_app_paths.moc"
