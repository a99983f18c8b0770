/*
 * Checks where SettingsGroup finds a folder: an override for this run comes first, then the stored
 * value, then a default, which is app_data_folder() or, for temporary files, QDir::tempPath().
 * Most checks loop over folder_kinds(), so one test body covers the getters, setters and keys of
 * the folders kept per prefix. The store and the static overrides outlive a single test, so init()
 * empties them before each test and cleanup() does so again after it.
 */
#include "framework/core/base/app_paths.h"
#include "framework/core/settings_group.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QSettings>

#include <functional>

namespace {

// One folder kind of a group: how to ask for it, how to choose it (null: no setter), its key.
struct FolderKind {
    // A kind without a setter holds an empty std::function, and calling that throws, so loops test
    // `set` first.
    std::function<QString(const SettingsGroup&)> get;
    std::function<void(SettingsGroup&, const QString&)> set;
    QString key;
};

// One name gives the getter, the setter and the key: dir_for_import_trace yields
// g.dir_for_import_trace(), g.set_dir_for_import_trace(f) and the key "dir_for_import_trace".
// Renaming a method therefore also changes the key expected here, and values stored under the old
// key would no longer be found.
#define FOLDER_KIND(name) \
    FolderKind{[](const SettingsGroup& g) { return g.name(); }, [](SettingsGroup& g, const QString& f) { g.set_##name(f); }, QStringLiteral(#name)}

QList<FolderKind> folder_kinds()
{
    return {
        FOLDER_KIND(dir_for_import_trace),  FOLDER_KIND(dir_for_export_trace), FOLDER_KIND(dir_for_import_config),
        FOLDER_KIND(dir_for_export_config), FOLDER_KIND(dir_for_import_frame), FOLDER_KIND(dir_for_export_frame),
        FolderKind{[](const SettingsGroup& g) { return g.dir_for_dump(); }, nullptr, QStringLiteral("dir_for_dump")},
    };
}

// The closing slash belongs to the prefix, as keys are made by plain joining: "module/bc/" and
// "dir_for_dump" give "module/bc/dir_for_dump".
const QString bc_prefix = QStringLiteral("module/bc/");
const QString mt_prefix = QStringLiteral("module/mt/");
// A full key outside both prefixes, which is why all groups share this folder.
const QString temp_key = QStringLiteral("modules/tempfilesdir");

} // namespace

class SettingsGroupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missing_keys_give_the_default_folders();
    void chosen_folders_come_back_unchanged_data();
    void chosen_folders_come_back_unchanged();
    void each_prefix_keeps_its_own_folders();
    void unusable_stored_values_give_the_default_data();
    void unusable_stored_values_give_the_default();
    void workdir_override_hides_the_store_for_this_run();
    void temporary_folder_is_shared_between_prefixes();
    void tempdir_override_is_replaced_not_stored();

private:
    QSettings store{QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN")};
};

void SettingsGroupTest::init()
{
    store.clear();
    // An empty text lifts an override.
    SettingsGroup::set_workdir_override(QString());
    SettingsGroup::set_tempdir_override(QString());
}

void SettingsGroupTest::cleanup()
{
    init();
}

void SettingsGroupTest::missing_keys_give_the_default_folders()
{
    // Without this, getters that return an empty text would pass the loop below when the default
    // is empty too.
    QVERIFY(!app_data_folder().isEmpty());
    const SettingsGroup bc(bc_prefix, store);
    for (const FolderKind& kind : folder_kinds())
        QCOMPARE(kind.get(bc), app_data_folder());
    QCOMPARE(bc.temp_files_dir(), QDir::tempPath());
}

void SettingsGroupTest::chosen_folders_come_back_unchanged_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("/srv/bus/configs");
    // A stored folder is returned without a check that it exists.
    QTest::newRow("no longer exists") << QDir::temp().filePath(QStringLiteral("gone-away-folder"));
    // In the INI format of QSettings an unquoted comma separates list items and a semicolon starts
    // a comment.
    QTest::newRow("comma and semicolon") << QStringLiteral("/home/u/runs, 2024; final");
    QTest::newRow("cyrillic") << QStringLiteral("/home/u/Конфигурации КШ");
    QTest::newRow("leading blank") << QStringLiteral(" /home/u/x");
}

void SettingsGroupTest::chosen_folders_come_back_unchanged()
{
    QFETCH(QString, folder);
    SettingsGroup bc(bc_prefix, store);
    for (const FolderKind& kind : folder_kinds()) {
        if (kind.set)
            kind.set(bc, folder);
        else
            store.setValue(bc_prefix + kind.key, folder);
        // Pins the key a setter writes to, which the getters alone would not show.
        QCOMPARE(store.value(bc_prefix + kind.key).toString(), folder);
    }
    store.sync();

    // As the next run sees it.
    QSettings next_run(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN"));
    // Built over another QSettings object, so the folders cannot come from anything the first
    // group remembers.
    const SettingsGroup again(bc_prefix, next_run);
    for (const FolderKind& kind : folder_kinds())
        QCOMPARE(kind.get(again), folder);
}

void SettingsGroupTest::each_prefix_keeps_its_own_folders()
{
    SettingsGroup bc(bc_prefix, store);
    SettingsGroup mt(mt_prefix, store);
    bc.set_dir_for_import_config(QStringLiteral("/bc/configs"));
    mt.set_dir_for_import_config(QStringLiteral("/mt/configs"));
    QCOMPARE(bc.dir_for_import_config(), QStringLiteral("/bc/configs"));
    QCOMPARE(mt.dir_for_import_config(), QStringLiteral("/mt/configs"));
    // Choosing one folder leaves the others of the same prefix at their default.
    QCOMPARE(bc.dir_for_export_config(), app_data_folder());
}

void SettingsGroupTest::unusable_stored_values_give_the_default_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("empty text") << QVariant(QString());
    // A QVariant list of two items converts to an empty text, so this row must end at the default
    // as the empty one does.
    QTest::newRow("a list, as a hand-edited comma reads back") << QVariant(QStringList{"/a", "/b"});
}

void SettingsGroupTest::unusable_stored_values_give_the_default()
{
    QFETCH(QVariant, stored);
    store.setValue(bc_prefix + QStringLiteral("dir_for_export_trace"), stored);
    // The same unusable value goes under both keys because their defaults differ.
    store.setValue(temp_key, stored);
    const SettingsGroup bc(bc_prefix, store);
    QCOMPARE(bc.dir_for_export_trace(), app_data_folder());
    QCOMPARE(bc.temp_files_dir(), QDir::tempPath());
}

void SettingsGroupTest::workdir_override_hides_the_store_for_this_run()
{
    SettingsGroup bc(bc_prefix, store);
    SettingsGroup mt(mt_prefix, store);
    // Stored after both groups were built: the checks at the end find these values, so a group
    // reads the store when asked.
    for (const FolderKind& kind : folder_kinds()) {
        store.setValue(bc_prefix + kind.key, QStringLiteral("/stored/bc"));
        store.setValue(mt_prefix + kind.key, QStringLiteral("/stored/mt"));
    }
    const QString workdir = QStringLiteral("/srv/bench");
    SettingsGroup::set_workdir_override(workdir);

    for (const FolderKind& kind : folder_kinds()) {
        QCOMPARE(kind.get(bc), workdir);
        QCOMPARE(kind.get(mt), workdir);
        if (kind.set) {
            // Under the override a setter still writes to the store, but the getter keeps
            // answering with the override.
            kind.set(bc, QStringLiteral("/chosen"));
            QCOMPARE(kind.get(bc), workdir);
            QCOMPARE(store.value(bc_prefix + kind.key).toString(), QStringLiteral("/chosen"));
        }
    }
    QCOMPARE(bc.temp_files_dir(), QDir::tempPath()); // the temporary folder has its own override

    SettingsGroup::set_workdir_override(QString());
    // With the override lifted the store shows through again: "/chosen" where the loop called a
    // setter, "/stored/bc" for dir_for_dump, which has none, and "/stored/mt" for the prefix no
    // setter touched.
    QCOMPARE(bc.dir_for_import_frame(), QStringLiteral("/chosen"));
    QCOMPARE(bc.dir_for_dump(), QStringLiteral("/stored/bc"));
    QCOMPARE(mt.dir_for_import_frame(), QStringLiteral("/stored/mt"));
}

void SettingsGroupTest::temporary_folder_is_shared_between_prefixes()
{
    SettingsGroup bc(bc_prefix, store);
    const SettingsGroup mt(mt_prefix, store);
    bc.set_temp_files_dir(QStringLiteral("/scratch/traces"));
    QCOMPARE(mt.temp_files_dir(), QStringLiteral("/scratch/traces"));
    QCOMPARE(store.value(temp_key).toString(), QStringLiteral("/scratch/traces"));
    // The prefix must not be joined to this key, which would give
    // "module/bc/modules/tempfilesdir".
    QVERIFY(!store.contains(bc_prefix + temp_key));
}

void SettingsGroupTest::tempdir_override_is_replaced_not_stored()
{
    store.setValue(temp_key, QStringLiteral("/stored/temp"));
    SettingsGroup::set_tempdir_override(QStringLiteral("/option/temp"));
    SettingsGroup bc(bc_prefix, store);
    const SettingsGroup mt(mt_prefix, store);
    QCOMPARE(mt.temp_files_dir(), QStringLiteral("/option/temp"));

    // Unlike the working folder's setters, this one replaces an active override, for every prefix,
    // and leaves the store alone, so "/stored/temp" is still there once the override is gone.
    bc.set_temp_files_dir(QStringLiteral("/chosen/temp"));
    QCOMPARE(mt.temp_files_dir(), QStringLiteral("/chosen/temp"));
    QCOMPARE(store.value(temp_key).toString(), QStringLiteral("/stored/temp"));
}

TAVRIN_TEST_MAIN(SettingsGroupTest)
#include "tst_settings_group.moc"
